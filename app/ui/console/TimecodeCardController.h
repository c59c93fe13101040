#pragma once

// Behind the console's timecode card: the header (the timer symbol in the primary text colour
// while the timecode is drawn, the chevron and its hint), the switch, and while the card is
// expanded the four rows (vertical and horizontal position, size, background), disabled while
// the timecode is off. The expand button and the switch stay usable. The card's expansion is the
// model's tcCardExpanded, which the expand button toggles.
// Thread: main. The model outlives the card's controller.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

#include "app/ui/console/SliderRowPresenter.h"

namespace qv::ui {

class TimecodeCardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console's controller")
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)
    Q_PROPERTY(QString chevron READ chevron NOTIFY expandedChanged)
    Q_PROPERTY(QString headerHint READ headerHint NOTIFY expandedChanged)
    Q_PROPERTY(bool timecodeOn READ timecodeOn NOTIFY timecodeOnChanged)
    Q_PROPERTY(QColor symbolTint READ symbolTint NOTIFY timecodeOnChanged)
    Q_PROPERTY(qv::ui::SliderRowPresenter* verticalPositionRow READ verticalPositionRow CONSTANT)
    Q_PROPERTY(
        qv::ui::SliderRowPresenter* horizontalPositionRow READ horizontalPositionRow CONSTANT)
    Q_PROPERTY(qv::ui::SliderRowPresenter* sizeRow READ sizeRow CONSTANT)
    Q_PROPERTY(qv::ui::SliderRowPresenter* backgroundRow READ backgroundRow CONSTANT)

public:
    TimecodeCardController(WaveformViewModel& model, QObject* parent);

    bool expanded() const;
    QString chevron() const;
    QString headerHint() const;
    bool timecodeOn() const;
    QColor symbolTint() const;

    SliderRowPresenter* verticalPositionRow() const { return verticalPosition_; }
    SliderRowPresenter* horizontalPositionRow() const { return horizontalPosition_; }
    SliderRowPresenter* sizeRow() const { return size_; }
    SliderRowPresenter* backgroundRow() const { return background_; }

    Q_INVOKABLE void toggleExpanded();
    Q_INVOKABLE void toggleTimecode();

signals:
    void expandedChanged();
    void timecodeOnChanged();

private:
    WaveformViewModel& model() const { return model_; }

    WaveformViewModel& model_;
    SliderRowPresenter* verticalPosition_;
    SliderRowPresenter* horizontalPosition_;
    SliderRowPresenter* size_;
    SliderRowPresenter* background_;
};

}  // namespace qv::ui
