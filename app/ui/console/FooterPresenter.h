#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/decklink/CardOutputPort.h"
#include "engine/base/MainExecutor.h"

namespace qv {
class WaveformViewModel;
}

namespace qv::ui {

class LiveTimecode;

// The console's status footer: the output label (whether the reel router plays), the genlock
// label (the card output's last health), and the live timecode; and behind it the card health
// poll. While the footer is on screen the poll reads the card manager's health once at once and
// then every second on the main executor, and assigns it to the model's deckLinkHealth on every
// pass, also when unchanged; when the footer goes the poll stops and the last health stays.
// The genlock colour is the header's card colour rule without its no-card red (CardStatus).
//
// Thread: main. The model (and its executor) outlive it.
class FooterPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console's controller")
    Q_MOC_INCLUDE("app/ui/console/LiveTimecode.h")
    // Whether the reel router plays (false without a router): given by the footer's slot.
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY outputChanged)
    Q_PROPERTY(QString outputSymbol READ outputSymbol NOTIFY outputChanged)
    Q_PROPERTY(QString outputText READ outputText NOTIFY outputChanged)
    Q_PROPERTY(QColor outputColor READ outputColor NOTIFY outputChanged)
    Q_PROPERTY(QString genlockSymbol READ genlockSymbol CONSTANT)
    Q_PROPERTY(QString genlockText READ genlockText NOTIFY genlockChanged)
    Q_PROPERTY(QColor genlockColor READ genlockColor NOTIFY genlockChanged)
    // The output and genlock labels as one status for screen readers.
    Q_PROPERTY(QString statusName READ statusName NOTIFY statusNameChanged)
    Q_PROPERTY(qv::ui::LiveTimecode* timecode READ timecode CONSTANT)

public:
    static constexpr int64_t kPollPeriodNs = 1'000'000'000;

    struct Label {
        QString symbol;
        QString text;
        QColor color;
        bool operator==(const Label&) const = default;
    };

    // `timecode`: the footer's live timecode read-out (owned by the caller's tree).
    FooterPresenter(WaveformViewModel& model, LiveTimecode* timecode, QObject* parent = nullptr);
    ~FooterPresenter() override;

    static Label outputLabelFor(bool playing);
    static QString genlockTextFor(const std::optional<CardHealth>& health);

    bool playing() const { return playing_; }
    void setPlaying(bool playing);
    QString outputSymbol() const { return outputLabelFor(playing_).symbol; }
    QString outputText() const { return outputLabelFor(playing_).text; }
    QColor outputColor() const { return outputLabelFor(playing_).color; }
    QString genlockSymbol() const { return QStringLiteral("lock.fill"); }
    QString genlockText() const;
    QString statusName() const;
    QColor genlockColor() const;
    LiveTimecode* timecode() const { return timecode_; }

    // The footer came on screen: a pass now, then one a second. Nothing while polling.
    Q_INVOKABLE void startPolling();
    // The footer left the screen: no further pass.
    Q_INVOKABLE void stopPolling();
    bool polling() const { return polling_; }

signals:
    void outputChanged();
    void genlockChanged();
    void statusNameChanged();

private:
    void pass();

    WaveformViewModel& model_;
    LiveTimecode* timecode_;
    bool playing_ = false;
    bool polling_ = false;
    TaskHandle next_;
};

}  // namespace qv::ui
