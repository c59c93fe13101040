/*
 * Turns the model's reels into a laid-out strip and keeps a playhead on it. Model changes go
 * through rebuild(), which makes the layout, publishes the block rows and then places the
 * playhead, since both depend on the layout. A one-shot task that rearms itself moves the playhead
 * while the strip is on screen; scrubbing takes over the same playhead time and sends it to the
 * model. The zoom lives in the model, so a fit comes back as a model change.
 */
#include "app/ui/reeltrack/ReelTrackController.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/model/WaveformViewModel.h"
#include "app/ui/kit/ProTheme.h"
#include "engine/ScrubDiagLog.h"
#include "engine/Timecode.h"
#include "engine/base/NumberText.h"

namespace qv::ui {

ReelTrackController::ReelTrackController(WaveformViewModel& model, MainExecutor& main,
                                         const ConsoleVisibility& visibility, QObject* parent)
    : QObject(parent), model_(model), main_(main), visibility_(visibility), blocks_(this) {
    connect(&model, &WaveformViewModel::reelsChanged, this, &ReelTrackController::rebuild);
    connect(&model, &WaveformViewModel::unresolvedReelsChanged, this,
            &ReelTrackController::rebuild);
    connect(&model, &WaveformViewModel::trackPixelsPerSecondChanged, this,
            &ReelTrackController::rebuild);
    // The origin shifts only the timecodes shown, not the blocks' places, so the rows are
    // republished without a new layout.
    connect(&model, &WaveformViewModel::editOriginSecondsChanged, this,
            &ReelTrackController::publishBlocks);
    // The view has not appeared yet, so this first layout uses the model's zoom as it stands,
    // without a fit.
    rebuild();
}

ReelTrackController::~ReelTrackController() { sleep_.cancel(); }

// Offline reels are turned into saved entries, the form trackItems() takes beside the loaded
// reels.
std::vector<TrackItem> ReelTrackController::currentItems() const {
    std::vector<SavedReelEntry> offline;
    for (const WaveformViewModel::UnresolvedReel& reel : model_.offlineReels())
        offline.push_back({reel.path, reel.startSeconds, reel.durationSeconds});
    return trackItems(model_.reels(), offline);
}

void ReelTrackController::rebuild() {
    std::vector<TrackItem> items = currentItems();

    // A new number of items refits the zoom; the fit's write of the zoom lays the strip out again.
    if (items.size() != itemCount_) {
        // Stored before any fit: the zoom written by the fit can bring control back here, and the
        // nested pass must find the count unchanged or it would fit again.
        itemCount_ = items.size();
        // updateOnScreen() fits by itself when the strip has just come on screen; only a strip
        // that was already there needs the fit below.
        const bool wasOnScreen = onScreen_;
        updateOnScreen();
        if (onScreen_ && wasOnScreen) fitToWidth(viewportWidth_);
    }
    // The zoom is read after the fit, so this layout uses the new value.
    layout_ = TrackLayout::make(std::move(items), model_.trackPixelsPerSecond());
    publishBlocks();
    emit layoutChanged();
    updatePlayheadX();
}

// Item times are relative to the edit origin. With an origin of 3600 s, a reel at 10 s lasting 20
// s is labelled from 3610 s to 3630 s; one with no duration shows its start alone.
void ReelTrackController::publishBlocks() {
    const double origin = model_.editOriginSeconds();
    const auto timecode = [&](double seconds) {
        return QString::fromStdString(Timecode::string(seconds + origin, quanta_, dropFrame_,
                                                       pullDown_));
    };
    std::vector<ReelBlockModel::Row> rows;
    for (const TrackLayout::Block& block : layout_.reelBlocks()) {
        const TrackItem& item = block.item;
        QString span = timecode(item.startSeconds);
        if (item.durationSeconds > 0)
            span += QStringLiteral(" \u2013 ") + timecode(item.startSeconds + item.durationSeconds);
        const QString name = QString::fromStdString(item.name);
        ReelBlockModel::Row row;
        row.id = QString::fromStdString(item.id);
        row.name = name;
        row.offline = item.isOffline();
        row.label = row.offline ? QStringLiteral("MEDIA OFFLINE") : span;
        row.tooltip = row.offline ? name + QStringLiteral(" \u00B7 media offline (") + span + u')'
                                  : name + QStringLiteral(" (") + span + u')';
        row.x = block.x;
        row.width = block.width;
        rows.push_back(std::move(row));
    }
    blocks_.setRows(std::move(rows));
}

// Reads the items afresh because rebuild() calls this before layout_ is replaced. When fitZoom
// gives nothing, the model's zoom is left alone.
void ReelTrackController::fitToWidth(qreal width) {
    if (const auto zoom = fitZoom(currentItems(), width)) model_.setTrackPixelsPerSecond(*zoom);
}

void ReelTrackController::setViewportWidth(qreal width) {
    if (viewportWidth_ == width) return;
    viewportWidth_ = width;
    emit viewportWidthChanged();
    fitToWidth(width);
}

void ReelTrackController::setContentX(qreal contentX) {
    if (contentX_ == contentX) return;
    contentX_ = contentX;
    emit contentXChanged();
}

void ReelTrackController::setDropTargeted(bool targeted) {
    if (dropTargeted_ == targeted) return;
    dropTargeted_ = targeted;
    emit dropTargetedChanged();
}

QColor ReelTrackController::outlineColor() const {
    return dropTargeted_ ? ProTheme::accent() : ProTheme::border();
}

// The three convention setters change how times are written, not where blocks lie, so they
// republish the rows and skip the layout.
void ReelTrackController::setQuanta(int quanta) {
    if (quanta_ == quanta) return;
    quanta_ = quanta;
    emit conventionChanged();
    publishBlocks();
}

void ReelTrackController::setDropFrame(bool dropFrame) {
    if (dropFrame_ == dropFrame) return;
    dropFrame_ = dropFrame;
    emit conventionChanged();
    publishBlocks();
}

void ReelTrackController::setPullDown(bool pullDown) {
    if (pullDown_ == pullDown) return;
    pullDown_ = pullDown;
    emit conventionChanged();
    publishBlocks();
}

// The width is stored directly: going through setViewportWidth() would fit once there and again
// when updateOnScreen() finds the strip newly on screen.
void ReelTrackController::appeared(qreal width) {
    shown_ = true;
    if (viewportWidth_ != width) {
        viewportWidth_ = width;
        emit viewportWidthChanged();
    }
    updateOnScreen();
}

void ReelTrackController::disappeared() {
    shown_ = false;
    updateOnScreen();
}

// Acts only on a change of state, so repeated calls never start a second refresh chain.
void ReelTrackController::updateOnScreen() {
    const bool onScreen = shown_ && itemCount_ > 0;
    if (onScreen == onScreen_) return;
    onScreen_ = onScreen;
    // Ends the previous chain before a new one may start.
    sleep_.cancel();
    sleep_ = {};
    if (!onScreen_) return;
    fitToWidth(viewportWidth_);
    scheduleRefresh();
}

// Each task schedules the next, so the period is chosen anew every time. Visibility is looked at
// when scheduling: a console hidden during a short wait still gets one position read before the
// slow period begins.
void ReelTrackController::scheduleRefresh() {
    QPointer<ReelTrackController> self(this);
    if (visibility_.consoleHidden()) {
        // The QPointer and the on-screen test end the chain if the task runs after the controller
        // is gone or the strip has left the screen.
        sleep_ = main_.postAfter(kHiddenPeriodNs, [self] {
            if (self && self->onScreen_) self->scheduleRefresh();
        });
        return;
    }
    sleep_ = main_.postAfter(kVisiblePeriodNs, [self] {
        if (!self || !self->onScreen_) return;
        // While scrubbing the chain keeps running but leaves the playhead to the pointer.
        if (!self->scrubbing_) {
            // Without a position the playhead stays where it was.
            if (const auto position =
                    self->model_.sessionPositionAt(static_cast<uint64_t>(self->main_.now()))) {
                self->setLivePlayheadSeconds(*position);
            }
        }
        self->scheduleRefresh();
    });
}

void ReelTrackController::setLivePlayheadSeconds(double seconds) {
    livePlayheadSeconds_ = seconds;
    updatePlayheadX();
}

// At a pixel ratio of 2, x = 100.3 gives 200.6, rounds to 201 and lands on 100.5; x = 100.4 lands
// there too, so no signal is sent.
void ReelTrackController::updatePlayheadX() {
    // On whole device pixels: a position read 60 times a second that moves the line by a
    // fraction of a pixel would have the whole window drawn again for the same picture.
    const qreal x = std::round(layout_.x(livePlayheadSeconds_) * pixelRatio_) / pixelRatio_;
    if (x == playheadX_) return;
    playheadX_ = x;
    emit playheadXChanged();
}

void ReelTrackController::setPixelRatio(qreal ratio) {
    // The negated comparison also refuses NaN. The ratio is a divisor in updatePlayheadX(), so
    // zero must never be stored.
    if (!(ratio > 0) || !std::isfinite(ratio) || ratio == pixelRatio_) return;
    pixelRatio_ = ratio;
    emit pixelRatioChanged();
    updatePlayheadX();
}

void ReelTrackController::setScrubbing(bool scrubbing) {
    if (scrubbing_ == scrubbing) return;
    scrubbing_ = scrubbing;
    emit scrubbingChanged();
}

void ReelTrackController::scrubChanged(qreal x) {
    // Only the first event of a gesture begins a scrub, so this test must come before the flag is
    // set.
    if (!scrubbing_) model_.beginScrub();
    setScrubbing(true);
    model_.setFollowProTools(false);
    // Only the visible part of the strip can be scrubbed to.
    const double clamped = std::min(std::max(x, contentX_), viewportWidth_ + contentX_);
    // With contentX_ at 200 and a viewport of 500, a pointer at 750 is held to 700. A time before
    // the session's zero is raised to 0.
    const double t = std::max(0.0, layout_.timeline(clamped));
    // Moves the line at once and keeps the time that scrubEnded() will settle on.
    setLivePlayheadSeconds(t);
    if (ScrubDiagLog::isEnabled()) {
        // An empty strip is logged as -1.
        const double lastReelEnd =
            layout_.items.empty()
                ? -1.0
                : layout_.items.back().startSeconds + layout_.items.back().durationSeconds;
        ScrubDiagLog::log("scrubGesture.onChanged: rawX=" + numberText(x) +
                          " clampedX=" + numberText(clamped) + " t=" + numberText(t) +
                          " totalWidth=" + numberText(layout_.contentWidth()) +
                          " lastReelEnd=" + numberText(lastReelEnd));
    }
    model_.scrubTo(t);
}

// The release position is only logged. Clearing the flag lets the next refresh follow the session
// position again.
void ReelTrackController::scrubEnded(qreal x) {
    setScrubbing(false);
    if (ScrubDiagLog::isEnabled()) {
        ScrubDiagLog::log("scrubGesture.onEnded: rawX=" + numberText(x) +
                          " livePlayheadSeconds=" + numberText(livePlayheadSeconds_));
    }
    // The picture settles on the last scrubbed time, not on the release point.
    model_.endScrub(livePlayheadSeconds_);
}

// An empty drop, or one made before the console has set the callback, is ignored.
void ReelTrackController::addReels(const QList<QUrl>& urls) {
    if (!urls.isEmpty() && onAddReels) onAddReels(urls);
}

}  // namespace qv::ui
