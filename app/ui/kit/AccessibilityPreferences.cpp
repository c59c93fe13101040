/*
 * Mirrors two desktop display options in an observable object. The constructor copies the source's
 * values, then registers readSystemOptions, which sends later values through the same public
 * setters that the application uses. Those setters do not write back to the source, so an
 * application's choice stays in this object.
 */
#include "app/ui/kit/AccessibilityPreferences.h"

#include <QThread>

#include "platform/display/GioDisplayOptions.h"

namespace qv::ui {

AccessibilityPreferences& AccessibilityPreferences::shared() {
    // Made once (thread-safe static), kept until the process ends.
    static auto* instance =
        new AccessibilityPreferences(std::make_unique<display::GioDisplayOptions>());
    return *instance;
}

AccessibilityPreferences::AccessibilityPreferences(
    std::unique_ptr<display::DisplayOptionsSource> source, QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      differentiateWithoutColor_(source_->differentiateWithoutColor()),
      reduceMotion_(source_->reduceMotion()) {
    // The source goes with this object, so the handler never outlives it.
    source_->setChangeHandler([this] { readSystemOptions(); });
}

// Clears the handler first, since it captures this object and the source is destroyed only after
// this body ends.
AccessibilityPreferences::~AccessibilityPreferences() { source_->setChangeHandler({}); }

void AccessibilityPreferences::setDifferentiateWithoutColor(bool value) {
    differentiateWithoutColor_ = value;
    emit differentiateWithoutColorChanged(value);
}

void AccessibilityPreferences::setReduceMotion(bool value) {
    reduceMotion_ = value;
    emit reduceMotionChanged(value);
}

void AccessibilityPreferences::readSystemOptions() {
    // The setters emit directly, so notices must arrive on this object's thread; release builds
    // drop the check.
    Q_ASSERT(QThread::currentThread() == thread());
    setDifferentiateWithoutColor(source_->differentiateWithoutColor());
    setReduceMotion(source_->reduceMotion());
}

}  // namespace qv::ui
