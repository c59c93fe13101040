/*
 * Keeps a timecode text current through a chain of one-shot waits: each step reads the session
 * position, stores it if it moved and posts the next step, with the pending wait held in sleep_.
 * Position reads, model signals and the convention setters all end in refreshText(), which
 * rebuilds the text from the stored position and announces it only when it differs. start() and
 * stop() open and end the chain through running_.
 */
#include "app/ui/console/LiveTimecode.h"

#include "app/model/WaveformViewModel.h"
#include "engine/ReelRouterPort.h"
#include "engine/Timecode.h"
#include "engine/TransportClock.h"

#include <optional>

namespace qv::ui {

LiveTimecode::LiveTimecode(WaveformViewModel& model, MainExecutor& main,
                           const ConsoleVisibility& visibility, QObject* parent)
    : QObject(parent),
      model_(model),
      main_(main),
      visibility_(visibility),
      reelCount_(model.reels().size()) {
    connect(&model, &WaveformViewModel::reelsChanged, this,
            [this](const std::vector<Reel>& reels) {
                refreshText();
                // A new reel count starts the loop anew, keeping the position it read.
                if (reels.size() == reelCount_) return;
                reelCount_ = reels.size();
                if (running_) restart();
            });
    connect(&model, &WaveformViewModel::editOriginSecondsChanged, this, &LiveTimecode::refreshText);
    connect(&model, &WaveformViewModel::unresolvedReelsChanged, this, &LiveTimecode::refreshText);
    refreshText();
}

LiveTimecode::~LiveTimecode() { sleep_.cancel(); }

void LiveTimecode::setQuanta(int quanta) {
    if (quanta_ == quanta) return;
    quanta_ = quanta;
    emit conventionChanged();
    refreshText();
}

void LiveTimecode::setDropFrame(bool dropFrame) {
    if (dropFrame_ == dropFrame) return;
    dropFrame_ = dropFrame;
    emit conventionChanged();
    refreshText();
}

void LiveTimecode::setPullDown(bool pullDown) {
    if (pullDown_ == pullDown) return;
    pullDown_ = pullDown;
    emit conventionChanged();
    refreshText();
}

void LiveTimecode::start() {
    if (running_) return;
    running_ = true;
    scheduleStep();
}

void LiveTimecode::stop() {
    running_ = false;
    sleep_.cancel();
    sleep_ = {};
}

void LiveTimecode::restart() {
    // The old wait is cancelled before another is posted, so that two chains don't run side by
    // side.
    sleep_.cancel();
    scheduleStep();
}

void LiveTimecode::scheduleStep() {
    // A wait may come due after this object is destroyed or stopped, so the task holds a QPointer,
    // which is null by then, and checks running_ before it goes on.
    QPointer<LiveTimecode> self(this);
    if (visibility_.consoleHidden()) {
        sleep_ = main_.postAfter(kHiddenCheckNs, [self] {
            if (self && self->running_) self->scheduleStep();
        });
        return;
    }
    sleep_ = main_.postAfter(kReadPeriodNs, [self] {
        if (!self || !self->running_) return;
        const auto router = self->model_.reelRouter();
        const auto now = static_cast<uint64_t>(self->main_.now());
        std::optional<double> read;
        if (self->model_.pluginConnected() && router) {
            read = router->currentPTPosition(now);
        } else if (self->model_.pluginConnected() && !self->model_.offlineReels().empty()) {
            read = self->model_.fallbackClock().position(now);
        }
        // Without a reading, the last position and its text stay as they are, but the next step is
        // still posted, so the chain outlives a lost connection.
        if (read) {
            const double position = *read;
            if (position != self->positionSeconds_) {
                self->positionSeconds_ = position;
                self->refreshText();
            }
        }
        self->scheduleStep();
    });
}

bool LiveTimecode::sessionHasReels() const {
    return !model_.reels().empty() || !model_.offlineReels().empty();
}

void LiveTimecode::refreshText() {
    // The origin is added here and not stored with the position, so a changed origin shows without
    // a new read: 10 s with an origin of 3600 s formats 3610 s.
    const QString text =
        !sessionHasReels()
            ? QStringLiteral("--:--:--:--")
            : QString::fromStdString(Timecode::string(
                  positionSeconds_ + model_.editOriginSeconds(), quanta_, dropFrame_, pullDown_));
    if (text == text_) return;
    text_ = text;
    emit textChanged();
}

}  // namespace qv::ui
