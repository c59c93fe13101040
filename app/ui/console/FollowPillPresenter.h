#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {
class WaveformViewModel;
}

namespace qv::ui {

// The follow pill of the console's transport row: whether the console follows Pro Tools, as a
// symbol and a text in one colour over that colour at 0.18. It only shows state: no action.
// Thread: main. The model outlives it.
class FollowPillPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console's controller")
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)

public:
    static constexpr double kBackgroundOpacity = 0.18;

    struct Pill {
        QString symbol;
        QString text;
        QColor color;
        bool operator==(const Pill&) const = default;
    };

    FollowPillPresenter(WaveformViewModel& model, QObject* parent = nullptr);

    static Pill pillFor(bool followProTools, bool pluginLostBannerVisible);
    Pill pill() const;

    QString symbol() const { return pill().symbol; }
    QString text() const { return pill().text; }
    QColor color() const { return pill().color; }
    QColor background() const;

signals:
    void changed();

private:
    WaveformViewModel& model_;
};

}  // namespace qv::ui
