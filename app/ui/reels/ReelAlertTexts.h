#pragma once

// What the reel flows tell the user about a file they refused or took with a reservation: the
// title, message and button of each alert, and the card warning's diagnostic line. File names
// stand between typographic quotation marks exactly as they are; rates with two decimals are
// "%.2f" of the single-precision rate, in the C locale.
// Thread: any (pure).

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "engine/Timecode.h"
#include "engine/VideoInfo.h"

namespace qv::ui {

struct ReelAlertText {
    QString title;
    QString message;
    QString okLabel;

    bool operator==(const ReelAlertText&) const = default;
};

namespace ReelAlertTexts {

// What the card warning says when the system has no card name.
inline const QString kUnnamedCard = QStringLiteral("your card");

// The gate refused the file, or it could not be opened or decoded, or it has no picture, rate
// or duration; `why`, when known, is the sentence that says which.
ReelAlertText unsupportedFile(const QString& path, const QString& why = {});
// The file is HDR; the import goes on.
ReelAlertText hdrWarning(const QString& path);
// The file's cadence cannot follow the Pro Tools session.
ReelAlertText sessionFrameRateBlocked(const QString& path, const TimecodeConvention& session,
                                      const TimecodeConvention& reel);
// The file's rate and the session's differ only by a pull-down that the host did not report
// (23.98 against 24, 29.97 against 30); the import goes on at the file's rate.
ReelAlertText pullDownNotReported(const QString& path, const TimecodeConvention& session,
                                  const TimecodeConvention& reel);
// The same difference from a host that never reports pull-down: nothing for the user to change.
ReelAlertText pullDownUnknown(const QString& path, const TimecodeConvention& session,
                              const TimecodeConvention& reel);
// A later reel's rate differs from the session format's.
ReelAlertText frameRateMismatchBlocked(const QString& path, const VideoInfo& info,
                                       const VideoInfo& sessionInfo);
// A later reel has another picture size; the import goes on.
ReelAlertText formatMismatchWarning(const QString& path, const VideoInfo& info);
// The card cannot output the first reel's rate; the import goes on. `cardName`: the card's
// display name, nothing without one.
ReelAlertText cardFrameRateWarning(const QString& path, const VideoInfo& info,
                                   const std::optional<std::string>& cardName);
// The diagnostic line written before that warning.
std::string cardFrameRateLogLine(const VideoInfo& info, const std::optional<std::string>& cardName);
// The router refused a placement that overlaps another reel.
ReelAlertText overlapFailure(const QString& path);
// The new reel replaces the just-removed reel `oldName`, whose waveform was learned.
ReelAlertText reelVersionOverLearned(const QString& oldName);
// No reel router could be made: the GPU compositor is missing.
ReelAlertText compositorUnavailable();

// The relink's folder panel: what the folder is for, naming the one offline reel's file or
// counting them. `fileNames`: the offline reels' file names, one per reel.
QString relinkPanelTitle(const std::vector<QString>& fileNames);
// After a relink that left reels offline: `lookedFor` reels were looked for by name in the
// folder `folderName`; `missing` are the file names not found there, in the reels' order, one
// per reel; `anyFound` whether at least one was found.
ReelAlertText relinkStillOffline(size_t lookedFor, const QString& folderName,
                                 const std::vector<QString>& missing, bool anyFound);

}  // namespace ReelAlertTexts

}  // namespace qv::ui
