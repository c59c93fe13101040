/*
 * Turns the values the reel flows hold (paths, rate conventions, video infos, card names) into
 * finished alert texts. The helpers of the unnamed namespace make the fragments, and the public
 * functions join them into a title, a message and a button label. Nothing is shown or kept here:
 * ReelFlows hands the result to the console. Rates that come as a TimecodeConvention go through
 * label, while those read from a VideoInfo are written as numbers. Words for the session and the
 * DAW are fetched from SystemWording at each call.
 */
#include "app/ui/reels/ReelAlertTexts.h"

#include <QFileInfo>
#include <QStringList>

#include "app/model/SystemWording.h"
#include "engine/base/NumberText.h"

namespace qv::ui::ReelAlertTexts {
namespace {

// The button of every alert here but reelVersionOverLearned, which has its own.
const QString kOK = QStringLiteral("OK");

// “name”: the file's last path component between typographic quotation marks.
QString quoted(const QString& name) { return u'\u201C' + name + u'\u201D'; }
// The folders are dropped: "/a/b/Reel 1.mov" gives “Reel 1.mov”. A path that ends in a slash has
// no last component and leaves empty quotation marks.
QString quotedFile(const QString& path) { return quoted(QFileInfo(path).fileName()); }

// 23.976 becomes "23.98" and 24 becomes "24.00", so a pull-down difference still shows. The unit
// is left to the caller.
QString twoDecimals(float rate) { return QString::fromStdString(fixedText(rate, 2)); }

// Only an absent name falls back to the generic words; a name that is present but empty is used as
// it is.
QString cardNameOf(const std::optional<std::string>& cardName) {
    return cardName ? QString::fromStdString(*cardName) : kUnnamedCard;
}

// The unit is already in the label, so the sentences built on it must not add "fps" after it.
QString label(const TimecodeConvention& convention) {
    return QString::fromStdString(SessionRateCheck::labelWithUnit(convention));
}

}  // namespace

// `why` has to be a whole sentence: it is appended after one space, behind the fixed sentence.
// When it is empty, the message ends without a trailing space.
ReelAlertText unsupportedFile(const QString& path, const QString& why) {
    QString message = QStringLiteral("This file isn't a video Quorvelle Pro can read.");
    if (!why.isEmpty()) message += u' ' + why;
    return {QStringLiteral("Can't import ") + quotedFile(path), message, kOK};
}

ReelAlertText hdrWarning(const QString& path) {
    return {quotedFile(path) + QStringLiteral(" is HDR"),
            QStringLiteral(
                "Quorvelle Pro works in SDR: the preview, the pop-out window and the card output "
                "all treat this file as SDR, so colors and brightness won't be an accurate match "
                "to the source anywhere. The picture stays in sync and usable for spotting; judge "
                "grade and levels elsewhere."),
            kOK};
}

// The reel's rate is given twice, as what the file is and as what to set the session to.
// theSession(true) is used where the words open the sentence, theSession() where they stand inside
// one.
ReelAlertText sessionFrameRateBlocked(const QString& path, const TimecodeConvention& session,
                                      const TimecodeConvention& reel) {
    const QString reelLabel = label(reel);
    const SystemWording words = SystemWording::current();
    return {QStringLiteral("Framerate mismatch"),
            QString::fromStdString(words.theSession(true)) + QStringLiteral(" runs at ") +
                label(session) + QStringLiteral(", but ") + quotedFile(path) +
                QStringLiteral(" is ") + reelLabel + QStringLiteral(". Set ") +
                QString::fromStdString(words.theSession()) + QStringLiteral(" to ") + reelLabel +
                QStringLiteral(" and import the video again."),
            kOK};
}

// From the reported rate alone, a session that is pulled down and one that truly runs at the
// higher rate look the same, so the message covers both and asks for a conform only in the second
// case. With a 23.976 reel against a true 24, the gap is 0.1 %, about 3.6 seconds over an hour.
ReelAlertText pullDownNotReported(const QString& path, const TimecodeConvention& session,
                                  const TimecodeConvention& reel) {
    const QString reelLabel = label(reel);
    const QString sessionLabel = label(session);
    return {quotedFile(path) + QStringLiteral(" is ") + reelLabel,
            QStringLiteral("The session reports ") + sessionLabel +
                QStringLiteral(" without pull-down, which some hosts do for a ") + reelLabel +
                QStringLiteral(" session. The reel plays at its own ") + reelLabel +
                QStringLiteral(". If the session really runs at ") + sessionLabel +
                QStringLiteral(", conform the reel: its picture would drift from the sound."),
            kOK};
}

// reportPullDownNotReported picks this text instead of pullDownNotReported when its
// hostNeverReports is true. The title is the same in both; this message explains the two rates and
// asks for no conform.
ReelAlertText pullDownUnknown(const QString& path, const TimecodeConvention& session,
                              const TimecodeConvention& reel) {
    const QString reelLabel = label(reel);
    return {quotedFile(path) + QStringLiteral(" is ") + reelLabel,
            QStringLiteral("The host doesn't tell its plug-ins whether the session is pulled "
                           "down, so a ") +
                reelLabel + QStringLiteral(" session reaches Quorvelle Pro as ") +
                label(session) + QStringLiteral(". The reel plays at its own ") + reelLabel +
                QStringLiteral("."),
            kOK};
}

// Only the frame rates of the two infos are read. The text calls the session's rate the one set by
// the first reel, so `sessionInfo` must be the session format, not the latest reel's info.
ReelAlertText frameRateMismatchBlocked(const QString& path, const VideoInfo& info,
                                       const VideoInfo& sessionInfo) {
    const QString sessionRate = twoDecimals(sessionInfo.frameRate);
    return {quotedFile(path) + QStringLiteral(" can't be added: framerate mismatch"),
            QStringLiteral("This reel is ") + twoDecimals(info.frameRate) +
                QStringLiteral(" fps, but the session is locked to ") + sessionRate +
                QStringLiteral(
                    " fps (set by the first reel loaded). The card output runs at a single fixed "
                    "framerate for the whole session, so this reel would play back at the wrong "
                    "speed and drift out of sync with ") +
                QString::fromStdString(SystemWording::current().daw()) +
                QStringLiteral(" over time. Conform it to ") +
                sessionRate + QStringLiteral(" fps before importing it."),
            kOK};
}

// The size reads like 1920×1080, with no digit grouping. Only this reel's size is given, since the
// first reel's is not passed in.
ReelAlertText formatMismatchWarning(const QString& path, const VideoInfo& info) {
    return {quotedFile(path) + QStringLiteral(" has a different resolution"),
            QStringLiteral("This reel is ") + QString::number(info.width) + u'\u00D7' +
                QString::number(info.height) +
                QStringLiteral(
                    ", different from the first reel loaded. The card output stays locked to the "
                    "first reel's resolution for the whole session, so this one will be "
                    "stretched to fit rather than shown at its native aspect ratio."),
            kOK};
}

// The card's name stands in both the title and the message, so it is resolved once. Without a name
// the title ends "won't play out to your card". The blank line in the message parts what still
// works from what the user can do.
ReelAlertText cardFrameRateWarning(const QString& path, const VideoInfo& info,
                                   const std::optional<std::string>& cardName) {
    const QString card = cardNameOf(cardName);
    const SystemWording words = SystemWording::current();
    return {quotedFile(path) + QStringLiteral(" won't play out to ") + card,
            QStringLiteral("This reel runs at ") + twoDecimals(info.frameRate) +
                QStringLiteral("fps, a rate ") + card +
                QStringLiteral(
                    " can't accept from Quorvelle's video output. Everything else works: the "
                    "preview, the pop-out window and ") +
                QString::fromStdString(words.dawTracking()) +
                QStringLiteral(
                    " are unaffected. Only the card output stays dark.\n\nTo get picture on the "
                    "card, conform this reel to a frame rate your card accepts, at the same rate "
                    "as ") +
                QString::fromStdString(words.yourSession()) +
                QStringLiteral(". Converting to a different rate would drift against the session."),
            kOK};
}

// Three decimals here against two in the alert: the log tells 23.976 from 23.980, which both read
// 23.98 on screen. The card goes through cardNameOf as in the alert, so an unnamed one is logged
// as "your card".
std::string cardFrameRateLogLine(const VideoInfo& info,
                                 const std::optional<std::string>& cardName) {
    return "CARTE refus (cadence) : " + info.codecName + " " + fixedText(info.frameRate, 3) +
           "fps " + std::to_string(info.width) + "x" + std::to_string(info.height) +
           " \u2014 canOutput=false pour " + cardNameOf(cardName).toStdString() +
           ", la sortie carte restera noire pour cette bobine";
}

// Names the file being placed, not the reel in its way, which is not known here.
ReelAlertText overlapFailure(const QString& path) {
    return {quotedFile(path) + QStringLiteral(" overlaps another reel"),
            QStringLiteral("Reels can't overlap on the timeline. Pick a different start timecode."),
            kOK};
}

// `oldName` is quoted whole, not cut down to a last path component, so pass a display name and not
// a path.
ReelAlertText reelVersionOverLearned(const QString& oldName) {
    return {QStringLiteral("New version imported"),
            QStringLiteral("This reel replaces ") + quoted(oldName) +
                QStringLiteral(
                    ". If its cut is different from the one you learned, the waveform may no "
                    "longer match the picture. Re-learn only if you see it drift."),
            QStringLiteral("Got it")};
}

// The batch import does not use this alert: it writes the failure on the row concerned and goes
// on.
ReelAlertText compositorUnavailable() {
    return {QStringLiteral("OpenGL is unavailable"),
            QStringLiteral("Quorvelle Pro couldn't create its GPU compositor on this computer."),
            kOK};
}

// One name is shown in full; any other count, zero included, takes the plural, so three files read
// "the 3 missing reels".
QString relinkPanelTitle(const std::vector<QString>& fileNames) {
    if (fileNames.size() == 1) {
        return QStringLiteral("Choose the folder that now contains ") + quoted(fileNames[0]) +
               QStringLiteral(".");
    }
    return QStringLiteral("Choose the folder that now contains the ") +
           QString::number(fileNames.size()) + QStringLiteral(" missing reels.");
}

// The title follows `anyFound`, not the counts. With five looked for and two missing, it reads "2
// reels still offline" and the message says 5 file(s); with none found, the title says so and
// gives no number.
ReelAlertText relinkStillOffline(size_t lookedFor, const QString& folderName,
                                 const std::vector<QString>& missing, bool anyFound) {
    // No singular form: "1 reels still offline".
    const QString title =
        anyFound ? QString::number(missing.size()) + QStringLiteral(" reels still offline")
                 : QStringLiteral("No media found in that folder");
    // One quoted name per line, in the order given and without merging duplicates, as two reels
    // may share a file name. The join leaves no line break after the last.
    QStringList lines;
    for (const QString& name : missing) lines << quoted(name);
    return {title,
            QStringLiteral("Looked for ") + QString::number(lookedFor) +
                QStringLiteral(" file(s) by name in ") + quoted(folderName) +
                QStringLiteral(" and its subfolders.\n\nStill missing:\n") + lines.join(u'\n'),
            kOK};
}

}  // namespace qv::ui::ReelAlertTexts
