// The reel import alerts: each builds its texts, shows them through the console's alert slot and
// returns once the user dismissed them. Only the card warning writes to the log; the callers
// write their own lines.

#include <QCoro/QCoroTask>

#include <utility>

#include "app/model/WaveformViewModel.h"
#include "app/ui/kit/AppActivation.h"
#include "app/ui/reels/ReelFlows.h"
#include "engine/ScrubDiagLog.h"

namespace qv::ui {

QCoro::Task<void> ReelFlows::showAlert(ReelAlertText text) {
    // Nothing of this object is touched once the alert is up: the console may go meanwhile.
    co_await console_.showReelAlert(std::move(text.title), std::move(text.message),
                                    std::move(text.okLabel));
}

QCoro::Task<void> ReelFlows::reportUnsupportedFile(QString path, QString why) {
    co_await showAlert(ReelAlertTexts::unsupportedFile(path, why));
}

QCoro::Task<void> ReelFlows::reportHDRWarning(QString path) {
    co_await showAlert(ReelAlertTexts::hdrWarning(path));
}

QCoro::Task<void> ReelFlows::reportPullDownNotReported(QString path, TimecodeConvention session,
                                                       TimecodeConvention reel,
                                                       bool hostNeverReports) {
    // Chosen before the co_await: GCC 12 destroys both arms of a conditional operand of co_await.
    ReelAlertText text = ReelAlertTexts::pullDownNotReported(path, session, reel);
    if (hostNeverReports) text = ReelAlertTexts::pullDownUnknown(path, session, reel);
    co_await showAlert(std::move(text));
}

QCoro::Task<void> ReelFlows::reportSessionFrameRateBlocked(QString path, TimecodeConvention session,
                                                           TimecodeConvention reel) {
    activation_.activate();
    co_await showAlert(ReelAlertTexts::sessionFrameRateBlocked(path, session, reel));
}

QCoro::Task<void> ReelFlows::reportFrameRateMismatchBlocked(QString path, VideoInfo info,
                                                            VideoInfo sessionInfo) {
    co_await showAlert(ReelAlertTexts::frameRateMismatchBlocked(path, info, sessionInfo));
}

QCoro::Task<void> ReelFlows::reportFormatMismatchWarning(QString path, VideoInfo info) {
    co_await showAlert(ReelAlertTexts::formatMismatchWarning(path, info));
}

QCoro::Task<void> ReelFlows::reportCardFrameRateWarning(QString path, VideoInfo info) {
    const std::optional<std::string> cardName = model_.deckLinkManager().deviceName();
    ScrubDiagLog::log(ReelAlertTexts::cardFrameRateLogLine(info, cardName));
    co_await showAlert(ReelAlertTexts::cardFrameRateWarning(path, info, cardName));
}

QCoro::Task<void> ReelFlows::reportOverlapFailure(QString path) {
    co_await showAlert(ReelAlertTexts::overlapFailure(path));
}

QCoro::Task<void> ReelFlows::reportReelVersionOverLearned(QString oldName) {
    co_await showAlert(ReelAlertTexts::reelVersionOverLearned(oldName));
}

QCoro::Task<void> ReelFlows::reportCompositorUnavailable() {
    co_await showAlert(ReelAlertTexts::compositorUnavailable());
}

}  // namespace qv::ui
