/*
 * Turns the state of the waveform model and of the console's shared state into the texts, colours
 * and flags that the preview pane binds to. Nearly all of it is computed on each read: the
 * constructor relays the sources' change signals as a few of its own, and these make the pane read
 * again. The wording rules are static functions of plain values, fed by small members that collect
 * the model's state. User actions run the other way, into setters of the model or the shared
 * state, and come back as change signals. Dropped files leave through one signal.
 */
#include "app/ui/console/ConsolePreviewController.h"

#include <algorithm>
#include <utility>

#include "app/model/SystemWording.h"
#include "app/ui/console/ConsoleSharedState.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/placement/PlacementController.h"
#include "app/ui/preview/PreviewGlView.h"
#include "app/ui/reeltrack/ReelTrackController.h"
#include "engine/ReelRouterPort.h"
#include "engine/Timecode.h"
#include "engine/base/MainExecutor.h"

namespace qv::ui {
namespace {

using DataSource = WaveformViewModel::DataSource;

// The length is passed along because a string_view need not end in a null character.
QString fromStdView(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Bundles what the frame source may ask of the model. The closures hold a plain pointer, which
// does not keep the model alive, so the model's liveness() goes with them.
ConsolePreviewSource::Model modelAccess(WaveformViewModel& model) {
    WaveformViewModel* reached = &model;
    return {model.liveness(), [reached] { return reached->reelRouter(); },
            [reached](uint64_t hostNs, CompositionMemo* memo) {
                return reached->fallbackGapFrame(hostNs, memo);
            },
            [reached](const std::string& label, int64_t width, int64_t height) {
                reached->setPreviewTargetSize(label, width, height);
            },
            [reached](const std::string& label) { reached->clearPreviewTargetSize(label); }};
}

}  // namespace

ConsolePreviewController::ConsolePreviewController(WaveformViewModel& model, MainExecutor& main,
                                                   ConsoleSharedState& state,
                                                   const ConsoleVisibility& visibility,
                                                   QObject* parent)
    : QObject(parent),
      model_(model),
      main_(main),
      state_(state),
      source_(modelAccess(model)),
      placement_(new PlacementController(model, this)),
      reelTrack_(new ReelTrackController(model, main, visibility, this)) {
    // All these signals end in the one paneChanged. A getter that starts to read another model
    // property needs that property's signal connected here too, or its bound value goes stale.
    connect(&model, &WaveformViewModel::sessionFormatChanged, this,
            &ConsolePreviewController::paneChanged);
    connect(&model, &WaveformViewModel::isVideoPoppedOutChanged, this,
            &ConsolePreviewController::paneChanged);
    connect(&model, &WaveformViewModel::dataSourceChanged, this,
            &ConsolePreviewController::paneChanged);
    connect(&model, &WaveformViewModel::isBlockedByFrameRateMismatchChanged, this,
            &ConsolePreviewController::paneChanged);
    connect(&model, &WaveformViewModel::frameRateBlockMessageChanged, this,
            &ConsolePreviewController::paneChanged);
    connect(&model, &WaveformViewModel::pluginPositionStalledChanged, this,
            &ConsolePreviewController::paneChanged);
    connect(&model, &WaveformViewModel::pluginStateChanged, this,
            &ConsolePreviewController::paneChanged);
    connect(&model, &WaveformViewModel::pluginConnectedChanged, this,
            &ConsolePreviewController::paneChanged);
    connect(&model, &WaveformViewModel::proToolsSessionRateChanged, this,
            &ConsolePreviewController::paneChanged);
    // The reconstructed position exists only while playing.
    connect(&model, &WaveformViewModel::isPlayingChanged, this,
            &ConsolePreviewController::paneChanged);

    connect(&state, &ConsoleSharedState::isDropTargetedChanged, this,
            &ConsolePreviewController::dropTargetChanged);
    connect(&state, &ConsoleSharedState::flashAnimationChanged, this,
            &ConsolePreviewController::flashAnimationChanged);
    connect(&state, &ConsoleSharedState::flashChanged, this,
            &ConsolePreviewController::flashChanged);
    connect(&state, &ConsoleSharedState::flashShownChanged, this,
            &ConsolePreviewController::flashShownChanged);

    // The reel track shows timecodes in the console's convention and hands its drops over here.
    const auto followConvention = [this] {
        reelTrack_->setQuanta(state_.tcQuanta());
        reelTrack_->setDropFrame(state_.tcDropFrame());
        reelTrack_->setPullDown(state_.tcPullDown());
    };
    // The signal reports only later changes, so the current convention is handed over once by
    // hand; otherwise the reel track would not have it until the first change.
    followConvention();
    connect(&state, &ConsoleSharedState::timecodeConventionChanged, this, followConvention);
    reelTrack_->onAddReels = [this](const QList<QUrl>& urls) { handOff(urls); };
}

// Nothing is deleted here: the placement and reel track controllers are children, freed by the
// QObject base.
ConsolePreviewController::~ConsolePreviewController() = default;

// ---- Title row -------------------------------------------------------------------------------

QString ConsolePreviewController::formatTextFor(const std::optional<VideoInfo>& format,
                                                bool rateFromReels) {
    // Without a format the text is empty even when the rate comes from the reels, so the suffix
    // never stands alone.
    if (!format) return {};
    const QString text = QStringLiteral("%1×%2 · %3p")
                             .arg(format->width)
                             .arg(format->height)
                             .arg(fromStdView(SessionRateCheck::text(format->frameRate)));
    return rateFromReels ? text + QStringLiteral(" · rate from the reels") : text;
}

bool ConsolePreviewController::rateFromReels(bool pluginConnected,
                                             const std::optional<TimecodeConvention>& sessionRate) {
    // A missing rate and one that is present but not known count alike. Without a plug-in the
    // answer is false, whatever the rate.
    return pluginConnected && !(sessionRate && sessionRate->isKnown());
}

ConsolePreviewController::PopOutButton ConsolePreviewController::popOutButtonFor(bool hasFormat,
                                                                                 bool poppedOut) {
    // Icon and name follow the popped-out flag alone, enabled and opacity the format alone, and
    // the hint both, with the missing format first. Popped out without a video, the button shows
    // the slashed icon and "Pop In" at 0.4 opacity, with the "Load a video first" hint.
    PopOutButton button;
    button.icon = poppedOut ? QStringLiteral("rectangle.on.rectangle.slash")
                            : QStringLiteral("rectangle.on.rectangle");
    button.enabled = hasFormat;
    button.opacity = hasFormat ? 1.0 : 0.4;
    // Named for what a press does, also while it cannot (its hint then says why).
    button.name = poppedOut ? QStringLiteral("Pop In") : QStringLiteral("Pop Out");
    if (!hasFormat)
        button.hint = QStringLiteral("Load a video first: there is nothing to pop out yet.");
    else if (poppedOut)
        button.hint = QStringLiteral("Bring the video back into the console");
    else
        button.hint = QStringLiteral("Pop the video out into its own window");
    return button;
}

ConsolePreviewController::PopOutButton ConsolePreviewController::popOutButton() const {
    return popOutButtonFor(model_.sessionFormat().has_value(), model_.isVideoPoppedOut());
}

// ---- Video layer -----------------------------------------------------------------------------

qreal ConsolePreviewController::noVideoTextY(QSizeF picture, QSizeF text, bool poppedOut,
                                             bool tcVisible, QRectF tcRect) {
    // In a 640×360 picture a 200×20 text is centred at y 170. A timecode box from y 160 to 200
    // across the middle overlaps it, so the text goes to 200 + 8 = 208. Were the box to reach down
    // to 340, the text would need 348 + 20 = 368, more than 360, and so goes above, to 160 - 8 -
    // 20 = 132.
    const qreal centred = (picture.height() - text.height()) / 2;
    const QRectF centredRect((picture.width() - text.width()) / 2, centred, text.width(),
                             text.height());
    if (poppedOut || !tcVisible || !tcRect.intersects(centredRect)) return centred;
    constexpr qreal kGap = 8;
    const qreal below = tcRect.bottom() + kGap;
    if (below + text.height() <= picture.height()) return below;
    // A box near the top leaves no room above either: with its top at 10 the result would be -18.
    // The floor of 0 keeps the text's top in the picture, though it then overlaps the box.
    return std::max<qreal>(0, tcRect.top() - kGap - text.height());
}

QString ConsolePreviewController::colorSpaceName() const {
    // The name itself does not depend on the video; the format only decides whether there is one
    // to show.
    if (!model_.sessionFormat()) return {};
    return fromStdView(VideoInfo::displayColorSpaceName());
}

QString ConsolePreviewController::previewLabel() const {
    return fromStdView(ConsolePreviewSource::kLabel);
}

void ConsolePreviewController::attachPreview(PreviewGlView* view) {
    // A null view is ignored. The hook is registered under the constant that previewLabel() also
    // returns, so the pane and the model use the same label.
    if (!view) return;
    view->setFrameSource(source_.frameSource());
    model_.setPreviewShownHook(std::string(ConsolePreviewSource::kLabel), view->shownHook());
}

void ConsolePreviewController::togglePopOut() {
    // The rule is tested again here because QML can call this whatever the button looks like.
    // Popped out without a video, the toggle therefore does nothing, while popIn() still works.
    if (!popOutButton().enabled) return;
    model_.setIsVideoPoppedOut(!model_.isVideoPoppedOut());
}

void ConsolePreviewController::popOut() {
    // Sets the flag instead of toggling it, so a second call leaves the video popped out.
    if (popOutMenuAvailable()) model_.setIsVideoPoppedOut(true);
}

// Needs no loaded video, so the picture can be brought back even after the format is gone.
void ConsolePreviewController::popIn() { model_.setIsVideoPoppedOut(false); }

// ---- Outline ---------------------------------------------------------------------------------

bool ConsolePreviewController::isDropTargeted() const { return state_.isDropTargeted(); }

// Nothing is stored here: the shared state keeps the flag, and its signal comes back as
// dropTargetChanged, which updates the outline.
void ConsolePreviewController::setIsDropTargeted(bool value) { state_.setIsDropTargeted(value); }

QColor ConsolePreviewController::liveOutlineColor() const {
    return isDropTargeted() ? ProTheme::accent() : ProTheme::border();
}

QColor ConsolePreviewController::placeholderOutlineColor() const { return ProTheme::border(); }

// ---- Texts over the area ---------------------------------------------------------------------

bool ConsolePreviewController::badgeShownFor(DataSource source, bool frameRateHold) {
    // During a hold the badge gives way, as statusFor() then shows the hold's message.
    return source == DataSource::simulation && !frameRateHold;
}

std::optional<ConsolePreviewController::StatusMessage> ConsolePreviewController::statusFor(
    const StatusInputs& in) {
    // The order of the tests is the priority. The stall comes first but excludes a hold, so
    // stalled and held together give the hold's message. A stall bridged by a reconstructed
    // position falls through as well: with a scan under way, the learn message shows.
    if (in.positionStalled && !in.positionReconstructed && !in.frameRateHold) {
        return StatusMessage{QString::fromStdString(SystemWording::current().dawAtStart()) +
                                 QStringLiteral(" has stopped feeding this track.\n"
                                                "Check it isn't inactive, muted or bypassed."),
                             ProTheme::orange(), true};
    }
    // The one message that is not at the top. Visibility depends on a message existing, not on its
    // text, so a hold with an empty text still counts as a status.
    if (in.frameRateHold) return StatusMessage{in.frameRateHoldMessage, ProTheme::systemRed(), false};
    if (in.pluginState == QLatin1String("scanning")) {
        return StatusMessage{QStringLiteral("Waveform learn in progress, please wait"),
                             ProTheme::orange(), true};
    }
    // Reached only without a scan. It is also the answer for default-made inputs, whose data
    // source is the simulation.
    if (in.dataSource == DataSource::simulation)
        return StatusMessage{QStringLiteral("Waveform learn needed"), ProTheme::systemRed(), true};
    return std::nullopt;
}

ConsolePreviewController::StatusInputs ConsolePreviewController::statusInputs() const {
    StatusInputs in;
    in.positionStalled = model_.pluginPositionStalled();
    // Only the existence of a position at this moment counts, so the same model state can give
    // another answer on a later read.
    in.positionReconstructed = model_.reconstructedTime(main_.now()).has_value();
    in.frameRateHold = model_.isBlockedByFrameRateMismatch();
    in.frameRateHoldMessage = QString::fromStdString(model_.frameRateBlockMessage());
    in.pluginState = QString::fromStdString(model_.pluginState());
    in.dataSource = model_.dataSource();
    return in;
}

std::optional<ConsolePreviewController::StatusMessage> ConsolePreviewController::statusMessage()
    const {
    return statusFor(statusInputs());
}

QString ConsolePreviewController::statusText() const {
    // Text, colour and place each build the message afresh, so each needs its own fallback for
    // when there is none.
    const auto message = statusMessage();
    return message ? message->text : QString();
}

QColor ConsolePreviewController::statusColor() const {
    const auto message = statusMessage();
    return message ? message->color : QColor(Qt::transparent);
}

bool ConsolePreviewController::statusAtTop() const {
    const auto message = statusMessage();
    // Without a message the answer is the top, the same as the default of StatusMessage.
    return !message || message->atTop;
}

// ---- Connection flash ------------------------------------------------------------------------

QColor ConsolePreviewController::flashColor() const { return ProTheme::green(); }
// These getters only forward. The targets change once per pulse step, while the shown values are
// announced by their own signal, so a view following the movement must bind to the shown ones.
qreal ConsolePreviewController::flashOpacity() const { return state_.flashOpacity(); }
qreal ConsolePreviewController::glowRadius() const { return state_.glowRadius(); }
qreal ConsolePreviewController::shownFlashOpacity() const { return state_.shownFlashOpacity(); }
qreal ConsolePreviewController::shownGlowRadius() const { return state_.shownGlowRadius(); }
int ConsolePreviewController::flashAnimationMs() const { return state_.flashAnimationMs(); }
QList<qreal> ConsolePreviewController::flashAnimationCurve() const {
    return state_.flashAnimationCurve();
}

// ---- File hand-off ---------------------------------------------------------------------------

void ConsolePreviewController::handOff(const QList<QUrl>& urls) {
    // Drops on the reel track arrive through onAddReels and those on the preview from QML, so this
    // one test keeps an empty list from the import for both.
    if (!urls.isEmpty()) emit filesHandedOff(urls);
}

}  // namespace qv::ui
