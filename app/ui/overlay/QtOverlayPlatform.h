#pragma once

// The learning overlay's screens and application in front on Qt. Linux has no common way to ask
// which application another window belongs to: the application in front is this one while one
// of its windows is active, and unknown otherwise (which keeps the panel floating, as when
// nothing is known to be in front).
// Thread: main, with a QGuiApplication.

#include <QMetaObject>

#include "app/ui/overlay/LearningOverlayPorts.h"

namespace qv::ui {

class QtOverlayScreens final : public OverlayScreens {
public:
    ScreenLayout layout() const override;
};

class QtFrontmostApplication final : public FrontmostApplication {
public:
    static constexpr const char* kOwnBundleIdentifier = "com.quorvelleapp.QuorvellePro";

    ~QtFrontmostApplication() override;
    std::optional<std::string> bundleIdentifier() const override;
    std::optional<std::string> ownBundleIdentifier() const override;
    void watchActivations(std::function<void()> changed) override;

private:
    QMetaObject::Connection connection_;
};

}  // namespace qv::ui
