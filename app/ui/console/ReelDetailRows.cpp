/*
 * Turns a reel's video information into the keyed map of display values that a source card reads.
 * reelDetailRows() takes its badge from codecBadge() and formats the numbers, and
 * blankDetailRows() supplies the same keys when there is no reel. Nothing is kept between calls,
 * so a changed timecode convention shows only after the map is built again.
 */
#include "app/ui/console/ReelDetailRows.h"

#include "app/ui/kit/ProTheme.h"
#include "engine/Timecode.h"

namespace qv::ui {

CodecBadge codecBadge(bool intra) {
    if (intra) {
        return {
            QStringLiteral("Optimal"), ProTheme::green(), QColor::fromRgbF(0.05f, 0.12f, 0.09f),
            QStringLiteral("Intra-frame codec: every frame stands alone, scrubbing stays smooth.")};
    }
    return {QStringLiteral("Not optimal"), ProTheme::orange(), QColor::fromRgbF(0.16f, 0.09f, 0.0f),
            QStringLiteral("Long-GOP codec: scrubbing is slower. Intra codecs (ProRes, DNxHD/HR) "
                           "play smoother.")};
}

QVariantMap reelDetailRows(const VideoInfo& info, const QString& startText, int quanta,
                           bool dropFrame, bool pullDown) {
    // The badge follows the intra-frame flag alone; the codec's name is shown but not examined.
    const CodecBadge badge = codecBadge(info.isIntraFrame);
    return {
        {QStringLiteral("codec"), QString::fromStdString(info.codecName)},
        {QStringLiteral("badgeText"), badge.text},
        {QStringLiteral("badgeColor"), badge.textColor},
        {QStringLiteral("badgeBackground"), badge.background},
        {QStringLiteral("badgeTooltip"), badge.tooltip},
        {QStringLiteral("resolution"),
         QString::number(info.width) + QStringLiteral(" \u00D7 ") + QString::number(info.height)},
        {QStringLiteral("frameRate"),
         QString::fromStdString(SessionRateCheck::text(double(info.frameRate))) +
             QStringLiteral(" fps")},
        {QStringLiteral("duration"), QString::fromStdString(Timecode::string(
                                         info.durationSeconds, quanta, dropFrame, pullDown))},
        {QStringLiteral("startText"), startText},
    };
}

// The nine keys must match those of reelDetailRows(), because QML reads a key that is absent from
// the map as undefined. A key added there belongs here too, with an empty value of the same type.
QVariantMap blankDetailRows() {
    QVariantMap rows;
    for (const char* key :
         {"codec", "badgeText", "badgeTooltip", "resolution", "frameRate", "duration", "startText"})
        rows.insert(QString::fromLatin1(key), QString());
    // The loop stores strings, so the two colour keys are filled separately with QColor values.
    rows.insert(QStringLiteral("badgeColor"), QColor(Qt::transparent));
    rows.insert(QStringLiteral("badgeBackground"), QColor(Qt::transparent));
    return rows;
}

QString learnReelHint(bool learned) {
    return learned ? QStringLiteral("Re-learn this reel's waveform")
                   : QStringLiteral("Learn this reel's waveform");
}

}  // namespace qv::ui
