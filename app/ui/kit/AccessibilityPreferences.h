#pragma once

#include <QObject>

#include <memory>

namespace qv::display {
class DisplayOptionsSource;
}

namespace qv::ui {

// The system's accessibility display options as observable values: differentiate without colour
// and reduce motion. Both are read when the object is made (no notice for those values), and both
// are assigned again, in that order, at every change notice of the system, each assignment
// notifying whether or not its value changed: one system change gives two notices. A value the
// application writes holds until the system's next change.
// Thread: main. shared() is made on first access and lives until the process ends; other
// instances (tests) own their source.
class AccessibilityPreferences final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool differentiateWithoutColor READ differentiateWithoutColor WRITE
                   setDifferentiateWithoutColor NOTIFY differentiateWithoutColorChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

public:
    // The application's instance, over the desktop's settings (GSettings).
    static AccessibilityPreferences& shared();

    explicit AccessibilityPreferences(std::unique_ptr<display::DisplayOptionsSource> source,
                                      QObject* parent = nullptr);
    ~AccessibilityPreferences() override;

    bool differentiateWithoutColor() const { return differentiateWithoutColor_; }
    bool reduceMotion() const { return reduceMotion_; }
    void setDifferentiateWithoutColor(bool value);
    void setReduceMotion(bool value);

signals:
    void differentiateWithoutColorChanged(bool value);
    void reduceMotionChanged(bool value);

private:
    void readSystemOptions();

    std::unique_ptr<display::DisplayOptionsSource> source_;
    bool differentiateWithoutColor_ = false;
    bool reduceMotion_ = false;
};

}  // namespace qv::ui
