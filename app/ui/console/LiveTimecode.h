#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <cstdint>

#include "app/ui/kit/ConsoleVisibility.h"
#include "engine/base/MainExecutor.h"

namespace qv {
class WaveformViewModel;
}

namespace qv::ui {

// The live session timecode: the reel router's session position plus the edit origin, in the
// owner's timecode convention, or dashes while the session has no reel. While on screen it reads
// the router's clock every 66 ms, and only checks every 250 ms whether the console came back while
// the console is hidden. A session whose reels are all offline has no router: the read-out then
// follows the clock that the burnt-in timecode of the picture without reels runs on, the DAW's
// as its plug-in reports it.
//
// Thread: main (the MainExecutor).
class LiveTimecode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its window's controller")
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int quanta READ quanta WRITE setQuanta NOTIFY conventionChanged)
    Q_PROPERTY(bool dropFrame READ dropFrame WRITE setDropFrame NOTIFY conventionChanged)
    Q_PROPERTY(bool pullDown READ pullDown WRITE setPullDown NOTIFY conventionChanged)

public:
    static constexpr int64_t kReadPeriodNs = 66'000'000;
    static constexpr int64_t kHiddenCheckNs = 250'000'000;

    LiveTimecode(WaveformViewModel& model, MainExecutor& main, const ConsoleVisibility& visibility,
                 QObject* parent = nullptr);
    ~LiveTimecode() override;

    QString text() const { return text_; }
    int quanta() const { return quanta_; }
    bool dropFrame() const { return dropFrame_; }
    bool pullDown() const { return pullDown_; }
    void setQuanta(int quanta);
    void setDropFrame(bool dropFrame);
    void setPullDown(bool pullDown);
    double positionSeconds() const { return positionSeconds_; }

    // The read-out came on screen / left it.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    bool running() const { return running_; }

signals:
    void textChanged();
    void conventionChanged();

private:
    void restart();
    void scheduleStep();
    void refreshText();
    // Reels placed, or listed offline.
    bool sessionHasReels() const;

    WaveformViewModel& model_;
    MainExecutor& main_;
    const ConsoleVisibility& visibility_;
    int quanta_ = 25;
    bool dropFrame_ = false;
    bool pullDown_ = false;
    double positionSeconds_ = 0;
    QString text_;
    bool running_ = false;
    size_t reelCount_ = 0;
    TaskHandle sleep_;
};

}  // namespace qv::ui
