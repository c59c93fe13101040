/*
 * Binds one console slider row to a value kept elsewhere. Reads go through get_ and writes through
 * set_, while the form supplies the label, range and readout. A write emits nothing itself:
 * valueChanged() has to come from the model's own signal, which bound() connects.
 */
#include "app/ui/console/SliderRowPresenter.h"

#include <utility>

#include "app/ui/console/LookReadouts.h"
#include "app/ui/console/OwnedName.h"

namespace qv::ui {

SliderRowPresenter::Form SliderRowPresenter::seconds(const QString& label, double lower,
                                                     double upper) {
    return {label, {lower, upper, 0.5, {}}, &LookReadouts::seconds};
}

SliderRowPresenter::Form SliderRowPresenter::rawPercent(const QString& label, double lower,
                                                        double upper) {
    // Step 0 makes drags continuous, and an accessibility step then falls back to a twentieth of
    // the range.
    return {label, {lower, upper, 0, {}}, &LookReadouts::roundedPercent};
}

SliderRowPresenter::Form SliderRowPresenter::rangePercent(const QString& label, double lower,
                                                          double upper,
                                                          std::vector<double> detents) {
    // The bounds are captured by value because the readout runs long after this call has returned.
    return {label, {lower, upper, 0, std::move(detents)}, [lower, upper](double v) {
                return LookReadouts::rangePercent(v, lower, upper);
            }};
}

SliderRowPresenter::SliderRowPresenter(Form form, std::function<double()> get,
                                       std::function<void(double)> set, QObject* parent)
    : QObject(parent), form_(std::move(form)), get_(std::move(get)), set_(std::move(set)) {}

QString SliderRowPresenter::accessibleName() const { return ownedName(owner_, form_.label); }

QString SliderRowPresenter::readout() const {
    // Reads the value afresh on each call, so the text cannot lag behind the model.
    return QString::fromStdString(form_.readout(get_()));
}

QList<qreal> SliderRowPresenter::detents() const {
    return QList<qreal>(form_.spec.detents.begin(), form_.spec.detents.end());
}

void SliderRowPresenter::setValue(qreal value) { set_(value); }

void SliderRowPresenter::increment() {
    // Starts from the model's current value, not from the last one dragged, so changes made
    // elsewhere are included.
    set_(SliderMath::adjusted(get_(), form_.spec, SliderMath::Adjustment::increment));
}

void SliderRowPresenter::decrement() {
    set_(SliderMath::adjusted(get_(), form_.spec, SliderMath::Adjustment::decrement));
}

}  // namespace qv::ui
