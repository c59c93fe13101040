/*
 * Serves a window's pin and full-screen controls and its video preview from one model. No window
 * state is copied here: the getters read the model on each call, and its change signals are
 * forwarded so that QML bindings read again. Toggle requests go the other way, through the
 * callbacks in actions_, and the icons and texts change only once the model does. Frames take a
 * separate path: attachPreview hands the view callbacks that reach the model directly, without
 * touching this object.
 */
#include "app/ui/popout/PopoutVideoController.h"

#include <charconv>

#include "app/model/SystemWording.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/preview/PreviewGlView.h"
#include "engine/CompositionMemo.h"
#include "engine/OutputID.h"
#include "engine/ReelRouterPort.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/Liveness.h"

namespace qv::ui {
namespace {

// The size report, its clearing and the shown hook must all use this one label, or the clearing
// would name another entry than the report did.
constexpr char kLabel[] = "popout";

}  // namespace

PopoutVideoController::PopoutVideoController(WaveformViewModel& model, QObject* parent)
    : QObject(parent), model_(model) {
    connect(&model, &WaveformViewModel::isVideoPinnedOnTopChanged, this,
            &PopoutVideoController::pinnedChanged);
    connect(&model, &WaveformViewModel::isVideoFullscreenChanged, this,
            &PopoutVideoController::fullscreenChanged);
    connect(&model, &WaveformViewModel::sessionFormatChanged, this,
            &PopoutVideoController::sessionFormatChanged);
}

QString PopoutVideoController::pinIcon() const {
    return model_.isVideoPinnedOnTop() ? QStringLiteral("pin.fill") : QStringLiteral("pin");
}

// The help and menu texts name what a click will do, while the pin icon shows the present state:
// filled when pinned.
QString PopoutVideoController::pinHelp() const {
    if (model_.isVideoPinnedOnTop()) return QStringLiteral("Turn off always on top");
    return QStringLiteral("Always on top (stay above ") +
           QString::fromStdString(SystemWording::current().daw()) + u')';
}

QString PopoutVideoController::pinMenuText() const {
    return model_.isVideoPinnedOnTop() ? QStringLiteral("Turn Off Always on Top")
                                       : QStringLiteral("Always on Top");
}

QString PopoutVideoController::fullscreenIcon() const {
    return model_.isVideoFullscreen() ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                      : QStringLiteral("arrow.up.left.and.arrow.down.right");
}

QString PopoutVideoController::fullscreenHelp() const {
    return model_.isVideoFullscreen() ? QStringLiteral("Exit full screen")
                                      : QStringLiteral("Enter full screen");
}

QString PopoutVideoController::fullscreenMenuText() const {
    return model_.isVideoFullscreen() ? QStringLiteral("Exit Full Screen")
                                      : QStringLiteral("Enter Full Screen");
}

double PopoutVideoController::aspectFor(const std::optional<VideoInfo>& format) {
    // Both sides are cast before dividing, so 1920 by 1080 gives about 1.778 and not the integer
    // 1. A height of 0 falls through to the default instead of dividing by zero.
    if (format && format->height > 0) return double(format->width) / double(format->height);
    return kDefaultAspect;
}

qreal PopoutVideoController::aspect() const { return aspectFor(model_.sessionFormat()); }

QString PopoutVideoController::colorSpaceName() const {
    if (!model_.sessionFormat()) return {};
    const std::string_view name = VideoInfo::displayColorSpaceName();
    // A string_view need not end in a null character, so its length is passed along.
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

std::string PopoutVideoController::drawableLogLine(int64_t width, int64_t height) {
    // A height below 1 logs 0.0000; 1920 by 1080 logs 1.7778.
    const double ratio = height < 1 ? 0.0 : double(width) / double(height);
    // The longest ratio, an int64_t over 1, takes a sign, 19 digits, the point and four decimals:
    // 25 characters, so 32 suffice.
    char digits[32];
    // Fixed with four decimals, whatever the locale.
    const auto end =
        std::to_chars(digits, digits + sizeof digits, ratio, std::chars_format::fixed, 4).ptr;
    return "popout drawable : " + std::to_string(width) + "×" + std::to_string(height) +
           " (rapport " + std::string(digits, end) + ")";
}

PreviewFrameSource PopoutVideoController::frameSource() {
    // The model is reached inside a pass of its liveness token, which it ends before it goes
    // (waiting for a frame under way on the render queue).
    WaveformViewModel* model = &model_;
    const std::shared_ptr<Liveness> liveness = model_.liveness();
    // Copies of the provider share one memo through its shared_ptr, while each call of frameSource
    // makes a new one.
    PreviewFrameSource source;
    // Render queue: only the router accessor and the gap-frame function, both safe off the main
    // thread. A router's answer stands, an empty one included (the view keeps its last frame).
    source.provider = [model, liveness,
                       memo = std::make_shared<CompositionMemo>(std::string(kLabel))](
                          uint64_t hostNs) {
        const Liveness::Pass pass = liveness->enter();
        if (!pass) return PixelBuffer();
        // The local shared_ptr keeps the router alive until previewFrame returns, even if the
        // model drops its own reference meanwhile.
        if (std::shared_ptr<ReelRouterPort> router = model->reelRouter()) {
            return router->previewFrame(hostNs, OutputID::Popout, memo.get());
        }
        return model->fallbackGapFrame(hostNs, memo.get());
    };
    source.onDrawableSize = [model, liveness](int64_t width, int64_t height) {
        // The pass stays held until the callback returns, so it covers both the model call and the
        // log line.
        const Liveness::Pass pass = liveness->enter();
        if (!pass) return;
        model->setPreviewTargetSize(kLabel, width, height);
        SyncDiagnosticLog::log(drawableLogLine(width, height));
    };
    source.onDrawableGone = [model, liveness] {
        const Liveness::Pass pass = liveness->enter();
        if (!pass) return;
        model->clearPreviewTargetSize(kLabel);
    };
    return source;
}

void PopoutVideoController::attachPreview(PreviewGlView* view) {
    if (!view) return;
    view->setFrameSource(frameSource());
    // The hook holds the view weakly, so the model may keep it after the view has gone; it then
    // runs its task at once.
    model_.setPreviewShownHook(std::string(kLabel), view->shownHook());
}

void PopoutVideoController::togglePinned() {
    // Calling an empty std::function would throw, hence the test.
    if (actions_.togglePinned) actions_.togglePinned();
}

void PopoutVideoController::toggleFullscreen() {
    if (actions_.toggleFullscreen) actions_.toggleFullscreen();
}

void PopoutVideoController::popIn() { model_.setIsVideoPoppedOut(false); }

}  // namespace qv::ui
