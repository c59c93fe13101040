#pragma once

#include <functional>

#include "platform/display/DisplayOptionsSource.h"

typedef struct _GSettings GSettings;
typedef struct _GSettingsBackend GSettingsBackend;
typedef struct _GSettingsSchemaSource GSettingsSchemaSource;

namespace qv::display {

// The desktop's options through GSettings: reduce motion is the negation of
// "org.gnome.desktop.interface" "enable-animations", and its "changed" signal is the notice. The
// schema is looked up first, so a machine without it reads false (GIO would abort on a missing
// schema). Linux has no option to differentiate without colour: it reads false.
// Thread: main. The notice arrives through GLib's default main context, which Qt's event loop
// runs on Linux.
class GioDisplayOptions final : public DisplayOptionsSource {
public:
    static constexpr char kSchema[] = "org.gnome.desktop.interface";
    static constexpr char kAnimationsKey[] = "enable-animations";

    // Where the schema and its values come from; null takes GIO's defaults (the installed
    // schemas, the desktop's settings backend). Tests give a folder of their own and a memory
    // backend.
    struct Setup {
        GSettingsSchemaSource* schemas = nullptr;
        GSettingsBackend* backend = nullptr;
    };

    GioDisplayOptions();
    explicit GioDisplayOptions(Setup setup);
    ~GioDisplayOptions() override;
    GioDisplayOptions(const GioDisplayOptions&) = delete;
    GioDisplayOptions& operator=(const GioDisplayOptions&) = delete;

    bool differentiateWithoutColor() const override { return false; }
    bool reduceMotion() const override;
    void setChangeHandler(std::function<void()> handler) override;

    // Whether the schema with its key was found.
    bool available() const { return settings_ != nullptr; }

private:
    static void onChanged(GSettings*, const char*, void* self);

    GSettings* settings_ = nullptr;
    unsigned long signalId_ = 0;
    std::function<void()> handler_;
};

}  // namespace qv::display
