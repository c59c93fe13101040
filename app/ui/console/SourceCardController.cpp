/*
 * Prepares what the source card shows and passes its commands on. Signals from the model and the
 * shared state lead to refresh(), which rebuilds the reel cards and the offline list from scratch
 * and then emits changed(). The single-reel getters keep no copies and read the model when asked.
 * Commands go the other way, to the reel flows, the model or the shared fold state, and the lists
 * follow once those report a change.
 */
#include "app/ui/console/SourceCardController.h"

#include <QFileInfo>

#include <algorithm>
#include <set>

#include "app/model/SystemWording.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/console/ConsoleSharedState.h"
#include "app/ui/console/ReelDetailRows.h"
#include "app/ui/reels/ReelFlowsPort.h"
#include "engine/Timecode.h"

namespace qv::ui {
namespace {

using Model = WaveformViewModel;
using Reason = Model::UnresolvedReel::Reason;

}  // namespace

SourceCardController::SourceCardController(WaveformViewModel& model, ConsoleSharedState& state,
                                           ReelFlowsPort& flows, QObject* parent)
    : QObject(parent),
      model_(model),
      state_(state),
      flows_(flows),
      reelCards_(new ReelCardsModel(this)),
      offlineReels_(new OfflineReelsModel(this)) {
    Model& m = model_;
    // Takes any sender and signal, so that one slot serves them all. Signals that affect only the
    // getters, such as the loaded name, are followed as well because refresh() ends by emitting
    // changed().
    const auto follow = [this](auto* sender, auto signal) {
        connect(sender, signal, this, &SourceCardController::refresh);
    };
    follow(&m, &Model::reelsChanged);
    follow(&m, &Model::unresolvedReelsChanged);
    follow(&m, &Model::loadedVideoNameChanged);
    follow(&m, &Model::loadedVideoInfoChanged);
    follow(&m, &Model::mediaStartTCChanged);
    follow(&m, &Model::editOriginSecondsChanged);
    follow(&m, &Model::learnedSpansChanged);
    follow(&m, &Model::batchLearnChanged);
    follow(&m, &Model::learnStartingChanged);
    follow(&state_, &ConsoleSharedState::timecodeConventionChanged);
    follow(&state_, &ConsoleSharedState::expandedReelIdsChanged);
    // The connections report only later changes, so the lists are filled once here.
    refresh();
}

// Rebuilds both lists in full, so a row never mixes old and new state. Within a row the order
// matters: the hints must be set before the button names that quote them, and the start text
// before the details that repeat it.
void SourceCardController::refresh() {
    const Model& m = model();
    std::vector<ReelCardRow> cards;
    for (const Reel& reel : m.reels()) {
        ReelCardRow row;
        row.id = reel.id;
        row.name = QString::fromStdString(reel.name);
        row.startText = startText(reel.startSeconds);
        row.expanded = state_.expandedReelIds().contains(reel.id);
        row.chevron = row.expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
        row.foldHint = row.expanded ? QStringLiteral("Hide all characteristics")
                                    : QStringLiteral("Show all characteristics");
        row.learnHint = learnReelHint(m.hasLearned(reel));
        // The two-argument arg() replaces both markers in one pass, so a reel name that itself
        // contains "%2" stays as it is.
        row.foldName = QStringLiteral("%1: %2").arg(row.name, row.foldHint);
        row.learnName = QStringLiteral("%1: %2").arg(row.name, row.learnHint);
        row.removeName = QStringLiteral("%1: %2").arg(row.name, removeHint());
        row.details = reelDetailRows(reel.videoInfo, row.startText, state_.tcQuanta(),
                                     state_.tcDropFrame(), state_.tcPullDown());
        cards.push_back(std::move(row));
    }
    reelCards_->setRows(std::move(cards));

    std::vector<OfflineReelRow> offline;
    for (const Model::UnresolvedReel& reel : m.offlineReels()) {
        const QString path = QString::fromStdString(reel.path);
        offline.push_back(OfflineReelRow{path, QFileInfo(path).fileName(),
                                         reasonText(int(reel.reason), reel.detail),
                                         startText(reel.startSeconds)});
    }
    offlineReels_->setRows(std::move(offline));
    // Emitted after both lists are set, so a listener that asks for offlineTitle() gets the new
    // count.
    emit changed();
}

bool SourceCardController::multiReel() const { return model().reels().size() >= 2; }

bool SourceCardController::showDivider() const { return model().loadedVideoName().has_value(); }

QString SourceCardController::loadedName() const {
    const std::optional<std::string>& name = model().loadedVideoName();
    return name ? QString::fromStdString(*name) : QStringLiteral("No source");
}

bool SourceCardController::showRemoveFirst() const { return !model().reels().empty(); }

bool SourceCardController::showDetails() const { return model().loadedVideoInfo().has_value(); }

QVariantMap SourceCardController::singleDetails() const {
    const std::optional<VideoInfo>& info = model().loadedVideoInfo();
    // The blank rows keep the keys present for QML while no video information is loaded.
    if (!info) return blankDetailRows();
    const std::optional<std::string>& start = model().mediaStartTC();
    // The media's start timecode is already text and is shown unchanged, without the edit origin
    // that startText() adds for placed reels. When it is absent, the timecode engine's own invalid
    // text stands in.
    const QString startText = start ? QString::fromStdString(*start)
                                    : QString::fromLatin1(Timecode::kInvalidText.data(),
                                                          qsizetype(Timecode::kInvalidText.size()));
    return reelDetailRows(*info, startText, state_.tcQuanta(), state_.tcDropFrame(),
                          state_.tcPullDown());
}

bool SourceCardController::learnEnabled() const {
    // Learning is blocked both while a batch has an active reel and while one is still starting,
    // so the gap before the first reel becomes active is covered.
    return !model().batchLearnActiveReelId() && !model().learnStarting();
}

QString SourceCardController::offlineExplanation() const {
    return QStringLiteral("Their position is kept in ") +
           QString::fromStdString(SystemWording::current().theSession()) +
           QStringLiteral(". Use Relink to point at the folder that holds the media now.");
}

QString SourceCardController::offlineTitle() const {
    // Counts the rows of the offline list rather than the model's reels, so the title agrees with
    // the list as last refreshed.
    const int count = offlineReels_->rowCount();
    if (count == 1) return QStringLiteral("1 reel offline");
    return QString::number(count) + QStringLiteral(" reels offline");
}

QString SourceCardController::startText(double startSeconds) const {
    // Reel starts are relative to the edit origin: with an origin of 3600 s, a reel at 10 s is
    // shown as the timecode of 3610 s.
    return QString::fromStdString(Timecode::string(startSeconds + model().editOriginSeconds(),
                                                   state_.tcQuanta(), state_.tcDropFrame(),
                                                   state_.tcPullDown()));
}

QString SourceCardController::reasonText(int reason, const std::string& detail) {
    // The reason arrives as an int and is cast back; a number that matches no case falls out of
    // the switch and gives an empty text. The detail is used only for unreadable media.
    switch (Reason(reason)) {
        case Reason::missing:
            return QStringLiteral("media offline");
        case Reason::unreadable:
            if (!detail.empty()) {
                return QStringLiteral("media unreadable. ") + QString::fromStdString(detail);
            }
            return QStringLiteral("media unreadable");
        case Reason::formatMismatch:
            return QStringLiteral("framerate differs from the session");
    }
    return {};
}

// Finds a placed reel from the id text that QML holds. Text that does not parse and an id that is
// no longer placed both give nullopt. The result is a copy, so it stays valid if the model's
// vector changes afterwards.
std::optional<Reel> SourceCardController::reelWithId(const QString& reelId) const {
    const std::optional<Uuid> id = Uuid::parse(reelId.toStdString());
    if (!id) return std::nullopt;
    const std::vector<Reel>& reels = model().reels();
    const auto it =
        std::find_if(reels.begin(), reels.end(), [&](const Reel& reel) { return reel.id == *id; });
    if (it == reels.end()) return std::nullopt;
    return *it;
}

void SourceCardController::loadVideo() { flows_.loadVideo(); }

void SourceCardController::removeFirstReel() {
    const std::vector<Reel>& reels = model().reels();
    // The first reel is the front of the model's own order; with no reels the call does nothing.
    if (!reels.empty()) flows_.removeReelFlow(reels.front().id);
}

void SourceCardController::editFocusedStart() {
    // The focus is read at the moment of the call, so its changes need no connection to refresh().
    // Without a focused reel nothing happens.
    if (const std::optional<Uuid>& focused = state_.focusedReelId()) {
        flows_.repositionReelFlow(*focused);
    }
}

void SourceCardController::removeReel(const QString& reelId) {
    // Only the form of the id is checked here, not whether a reel with it is still placed; the
    // flow receives the id as parsed.
    if (const std::optional<Uuid> id = Uuid::parse(reelId.toStdString()))
        flows_.removeReelFlow(*id);
}

void SourceCardController::editStart(const QString& reelId) {
    if (const std::optional<Uuid> id = Uuid::parse(reelId.toStdString())) {
        flows_.repositionReelFlow(*id);
    }
}

void SourceCardController::toggleFold(const QString& reelId) {
    const std::optional<Uuid> id = Uuid::parse(reelId.toStdString());
    if (!id) return;
    std::set<Uuid> expanded = state_.expandedReelIds();
    // erase() returns how many entries it removed, so 0 means the card was folded and its id is
    // added. With A and B expanded, toggling A leaves B, and toggling A again restores both.
    if (expanded.erase(*id) == 0) expanded.insert(*id);
    // The edited copy goes back through the setter, since the cards are rebuilt on the shared
    // state's change signal.
    state_.setExpandedReelIds(expanded);
}

void SourceCardController::learnReel(const QString& reelId) {
    // Checked again here because a click can arrive after learning has begun but before the button
    // shows it.
    if (!learnEnabled()) return;
    if (const std::optional<Reel> reel = reelWithId(reelId)) {
        model().learnReels({*reel}, std::nullopt);
    }
}

void SourceCardController::relink() { flows_.relinkOfflineReels(); }

void SourceCardController::removeOffline(const QString& path) {
    // Offline rows are identified by their media path, which refresh() took from the same
    // unresolved reel, so the path must come back unaltered.
    model().dropUnresolvedReel(path.toStdString());
}

}  // namespace qv::ui
