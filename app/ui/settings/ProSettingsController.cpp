/*
 * Connects the settings window to the model, the stored defaults and the platform services. The
 * learn switch and the offsets are read straight from the model, whose change signals are passed
 * on. A folder choice is written to the defaults and then announced by a tick, which makes the
 * folder texts be read again and starts a new free-space computation. That computation runs on a
 * worker and posts its line back to the main executor, where a weak handle tells whether the
 * controller still exists. Measured heights are combined here and written to the shared window
 * metrics.
 */
#include "app/ui/settings/ProSettingsController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <cstdint>

#include "app/learn/BounceWorkFolder.h"
#include "app/model/Observe.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/kit/AuxWindowMetrics.h"
#include "app/ui/sheets/VideoOutputOffsetEntryPresenter.h"
#include "engine/base/MainExecutor.h"

namespace qv::ui {
namespace {

std::optional<double> primaryScreenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return double(screen->availableGeometry().height());
}

QString fromStd(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

ProSettingsController::ProSettingsController(WaveformViewModel& model, UserDefaults& defaults,
                                             AuxWindowMetrics& metrics, MainExecutor& main,
                                             Services services, QObject* parent)
    : QObject(parent),
      model_(model),
      defaults_(defaults),
      metrics_(metrics),
      main_(main),
      services_(std::move(services)),
      self_(std::make_shared<ProSettingsController*>(this)) {
    if (!services_.cardName) {
        // Asks the model at each call, so a card that appears or goes later is reflected the next
        // time the editor opens.
        services_.cardName = [&model]() -> std::optional<std::string> {
            return model.deckLinkManager().deviceName();
        };
    }
    // These four are later called without a test for emptiness, so they must be filled here. The
    // login item functions and the folder panel may stay empty and are tested at each use.
    if (!services_.visibleScreenHeight) services_.visibleScreenHeight = primaryScreenHeight;
    if (!services_.freeSpace) services_.freeSpace = bounceVolumeFreeSpaceLine;
    if (!services_.workFolder) services_.workFolder = bounceWorkDirectory;
    if (!services_.fallbackNote) services_.fallbackNote = bounceFolderFallbackNote;

    // The status as it is now, never what was last asked for.
    launchAtLoginEnabled_ = services_.loginItemEnabled && services_.loginItemEnabled();

    connect(&model_, &WaveformViewModel::skipLearnSuccessConfirmationChanged, this,
            &ProSettingsController::skipLearnSuccessConfirmationChanged);
    connect(&model_, &WaveformViewModel::previewOutputOffsetMsChanged, this,
            &ProSettingsController::offsetsChanged);
    connect(&model_, &WaveformViewModel::cardOutputOffsetMsChanged, this,
            &ProSettingsController::offsetsChanged);
    // The free-space line is cached and must be computed again, while the folder texts are
    // evaluated at each read and need only the signal.
    connect(this, &ProSettingsController::bounceFolderTickChanged, this,
            &ProSettingsController::refreshFreeSpace);
    connect(this, &ProSettingsController::bounceFolderTickChanged, this,
            &ProSettingsController::folderChanged);
    observe(&model_, &WaveformViewModel::settingsVisibleChanged, this, [this](bool visible) {
        if (!visible) return;
        refreshFreeSpace();
        emit folderChanged();
    });
}

ProSettingsController::~ProSettingsController() {
    // Blocks until the running workers have posted, since they hold a plain pointer to the
    // executor. A result posted but not yet run is not waited for: it later finds its weak handle
    // expired and drops the line.
    for (QFuture<void>& refresh : refreshes_) refresh.waitForFinished();
}

std::optional<double> ProSettingsController::windowHeight(
    double cardsHeight, double footerHeight, std::optional<double> visibleScreenHeight) {
    // Written as negated comparisons so that NaN is refused along with zero and negative heights.
    if (!(cardsHeight > 0) || !(footerHeight > 0)) return std::nullopt;
    const double wanted = cardsHeight + 1 + footerHeight;
    const double cap = visibleScreenHeight ? *visibleScreenHeight - kScreenMargin : kCapWithoutScreen;
    // The minimum is applied last and so beats the cap. Cards of 700.2 and a footer of 50 want
    // 751.2, giving 752 on a screen of 900 (cap 840); on a screen of 700 the cap is 640 and the
    // result is 655.
    return std::max(std::min(cap, std::ceil(wanted)), kMinimumHeight);
}

QString ProSettingsController::offsetText(double milliseconds) {
    // Truncation leaves NaN and infinity as they are, so the check below still catches them before
    // the integer conversion, which is undefined for values out of range.
    const double whole = std::trunc(milliseconds);
    // Only a value that an integer holds is converted; the model keeps offsets far inside that.
    if (!std::isfinite(whole) || std::fabs(whole) > 1e15) return QStringLiteral("–");
    const auto value = static_cast<int64_t>(whole);  // 0 for -0.5: never "-0"
    return QString::number(value);
}

bool ProSettingsController::skipLearnSuccessConfirmation() const {
    return model_.skipLearnSuccessConfirmation();
}

void ProSettingsController::setSkipLearnSuccessConfirmation(bool value) {
    model_.setSkipLearnSuccessConfirmation(value);
}

QString ProSettingsController::previewOffsetText() const {
    return offsetText(model_.previewOutputOffsetMs());
}

QString ProSettingsController::cardOffsetText() const {
    return offsetText(model_.cardOutputOffsetMs());
}

QString ProSettingsController::folderLine() const { return fromStd(services_.workFolder()); }

QString ProSettingsController::folderWarning() const {
    // The note reflects an evaluation of the folder: make one, as the folder line does.
    services_.workFolder();
    const std::optional<std::string> chosen = services_.fallbackNote();
    if (!chosen) return {};
    return QStringLiteral("Your chosen folder is not available right now (") +
           QString::fromStdString(*chosen) +
           QStringLiteral("), so bounces are going to the system temporary folder instead. "
                          "Remount the volume, or pick another folder.");
}

void ProSettingsController::setLaunchAtLogin(bool enabled) {
    const std::optional<std::string> message =
        services_.setLoginItemEnabled ? services_.setLoginItemEnabled(enabled) : std::nullopt;
    launchAtLoginMessage_ = fromStd(message);
    // Read back after the request even when it failed, so the switch shows the real status. The
    // signal goes out even if nothing changed, so the view reads both values again after a
    // refusal.
    launchAtLoginEnabled_ = services_.loginItemEnabled && services_.loginItemEnabled();
    emit launchAtLoginChanged();
}

void ProSettingsController::reportCardsHeight(double height) {
    cardsHeight_ = height;
    publishHeight();
}

void ProSettingsController::reportFooterHeight(double height) {
    footerHeight_ = height;
    publishHeight();
}

// The two heights may arrive in either order. Until both are above 0 there is no result and the
// metrics keep their current height.
void ProSettingsController::publishHeight() {
    const std::optional<double> height =
        windowHeight(cardsHeight_, footerHeight_, services_.visibleScreenHeight());
    // The metrics notify on every write: an unchanged height is not written.
    if (height && metrics_.height() != *height) metrics_.setHeight(*height);
}

void ProSettingsController::editVideoOffsets() {
    const std::optional<std::string> card =
        services_.cardName ? services_.cardName() : std::nullopt;
    // Without offsets the model stays as it is, and the sheet is dismissed either way. The
    // displayed texts follow from the model's own change signals, so none is emitted here.
    auto completion = [this](std::optional<VideoOutputOffsets> offsets) {
        if (offsets) {
            // Both, preview first, even when one of them is unchanged.
            model_.setPreviewOutputOffsetMs(offsets->preview);
            model_.setCardOutputOffsetMs(offsets->card);
        }
        sheets_.dismiss();
    };
    sheets_.present(std::make_unique<VideoOutputOffsetEntryPresenter>(
        model_.previewOutputOffsetMs(), model_.cardOutputOffsetMs(),
        card ? QString::fromStdString(*card) : kNoCardLabel, std::move(completion)));
}

// The returned task is dropped on purpose: a QCoro task starts at once and keeps running without
// its handle.
void ProSettingsController::chooseFolder() { chooseFolderFlow(); }

QCoro::Task<> ProSettingsController::chooseFolderFlow() {
    if (!services_.chooseFolder) co_return;
    // Taken before the wait, because the controller may be destroyed while the panel is open.
    // After resuming, `alive` is tested before any member is touched; a cancelled panel and an
    // empty path both leave the stored choice alone.
    const std::weak_ptr<ProSettingsController*> alive = self_;
    const std::optional<QString> path = co_await services_.chooseFolder();
    if (alive.expired() || !path || path->isEmpty()) co_return;
    // Stored as chosen: whether it can be used is decided each time a bounce needs it.
    defaults_.set(QString::fromUtf8(kBounceWorkDirectoryKey.data(),
                                    qsizetype(kBounceWorkDirectoryKey.size())),
                  *path);
    bumpTick();
}

void ProSettingsController::useDefaultFolder() {
    defaults_.remove(QString::fromUtf8(kBounceWorkDirectoryKey.data(),
                                       qsizetype(kBounceWorkDirectoryKey.size())));
    bumpTick();
}

// Call this only after the defaults are written: the connected slots run during the emit, so the
// folder may be evaluated again before this returns.
void ProSettingsController::bumpTick() {
    ++bounceFolderTick_;
    emit bounceFolderTickChanged();
}

void ProSettingsController::done() { model_.setSettingsVisible(false); }

void ProSettingsController::refreshFreeSpace() {
    // The worker gets copies of all it needs and never touches the controller, whose members
    // belong to the main thread.
    std::function<std::optional<std::string>()> freeSpace = services_.freeSpace;
    MainExecutor* main = &main_;
    std::weak_ptr<ProSettingsController*> alive = self_;
    // No refresh is cancelled or ordered against another: the last to arrive is shown.
    std::erase_if(refreshes_, [](const QFuture<void>& refresh) { return refresh.isFinished(); });
    refreshes_.push_back(QtConcurrent::run([freeSpace = std::move(freeSpace), main,
                                            alive = std::move(alive)] {
        std::optional<std::string> line = freeSpace();
        main->post([alive, line = std::move(line)] {
            // The handle owns only a pointer, so locking it does not keep the controller alive. It
            // shows that the controller still exists, which is enough because this runs on the
            // main thread, where the controller is also used.
            const std::shared_ptr<ProSettingsController*> self = alive.lock();
            if (!self) return;
            (*self)->freeSpaceLine_ = fromStd(line);
            emit(*self)->freeSpaceLineChanged();
        });
    }));
}

}  // namespace qv::ui
