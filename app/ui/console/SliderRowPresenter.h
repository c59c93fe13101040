#pragma once

// One slider row of the console (label, BrandSlider, readout): the value it shows, its range,
// step and detents, the readout of the current value, and the two ways the row writes: a drag's
// value as the slider settled it, and an accessibility increment or decrement (one step, held
// within the range, not put on the grid). The row holds no value of its own: it reads and writes
// the model through the functions it is made with and tells a change when the model does.
//
// The shortcuts name the console's row forms: seconds (step 0.5, "%.1f s"), raw percent (no
// step, value × 100 rounded) and range percent (no step, the value's place in the range,
// truncated); other rows give their own step and readout.
// Thread: main. The model outlives the row.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <utility>

#include "app/model/WaveformViewModel.h"
#include "app/ui/console/SliderMath.h"

namespace qv::ui {

class SliderRowPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console's card controllers")
    Q_PROPERTY(QString label READ label CONSTANT)
    // The row's name for assistive technology: the label with its owner, where one was given.
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)
    Q_PROPERTY(qreal value READ value NOTIFY valueChanged)
    Q_PROPERTY(QString readout READ readout NOTIFY valueChanged)
    Q_PROPERTY(qreal from READ from CONSTANT)
    Q_PROPERTY(qreal to READ to CONSTANT)
    // 0 for a row without step.
    Q_PROPERTY(qreal step READ step CONSTANT)
    // How far one press of an arrow key moves the value (assistive technology's step).
    Q_PROPERTY(qreal accessibleStep READ accessibleStep CONSTANT)
    Q_PROPERTY(QList<qreal> detents READ detents CONSTANT)

public:
    using Readout = std::function<std::string(double)>;

    // What a row shows apart from its binding.
    struct Form {
        QString label;
        SliderSpec spec;
        Readout readout;
    };
    static Form seconds(const QString& label, double lower, double upper);
    static Form rawPercent(const QString& label, double lower, double upper);
    static Form rangePercent(const QString& label, double lower, double upper,
                             std::vector<double> detents = {});

    SliderRowPresenter(Form form, std::function<double()> get, std::function<void(double)> set,
                       QObject* parent);

    // A row bound to one of the model's Double properties.
    template <typename Signal>
    static SliderRowPresenter* bound(Form form, WaveformViewModel& model,
                                     double (WaveformViewModel::*get)() const,
                                     void (WaveformViewModel::*set)(double), Signal changed,
                                     QObject* parent) {
        auto* row = new SliderRowPresenter(
            std::move(form), [&model, get] { return (model.*get)(); },
            [&model, set](double v) { (model.*set)(v); }, parent);
        QObject::connect(&model, changed, row, &SliderRowPresenter::valueChanged);
        return row;
    }

    QString label() const { return form_.label; }
    QString accessibleName() const;
    // What the row belongs to ("Waveform 1", "Timecode"), for rows whose label recurs in the
    // window. Set by the maker, before a view reads the row.
    void setOwner(QString owner) { owner_ = std::move(owner); }
    qreal value() const { return get_(); }
    QString readout() const;
    qreal from() const { return form_.spec.lower; }
    qreal to() const { return form_.spec.upper; }
    qreal step() const { return form_.spec.step > 0 ? form_.spec.step : 0; }
    qreal accessibleStep() const { return SliderMath::accessibilityStep(form_.spec); }
    QList<qreal> detents() const;
    const SliderSpec& spec() const { return form_.spec; }

    // A drag's value, already settled by the slider.
    Q_INVOKABLE void setValue(qreal value);
    // Assistive technology's adjustments.
    Q_INVOKABLE void increment();
    Q_INVOKABLE void decrement();

signals:
    void valueChanged();

private:
    Form form_;
    std::function<double()> get_;
    std::function<void(double)> set_;
    QString owner_;
};

}  // namespace qv::ui
