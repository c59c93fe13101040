#pragma once

// The characteristic rows of a reel's card (codec with its badge, resolution, frame rate,
// duration, start timecode) and the codec badge, shared by the single-reel card and the
// multi-reel cards. QML reads the rows as one map (the keys below); the start text is shown as
// given.
// Thread: any (values).

#include <QColor>
#include <QString>
#include <QVariantMap>

#include "engine/VideoInfo.h"

namespace qv::ui {

// Whether the codec scrubs well: intra-frame codecs do, long-GOP ones do not.
struct CodecBadge {
    QString text;
    QColor textColor;
    QColor background;
    QString tooltip;
};
CodecBadge codecBadge(bool intra);

// Keys: "codec", "badgeText", "badgeColor", "badgeBackground", "badgeTooltip", "resolution",
// "frameRate", "duration", "startText". Duration in the given timecode convention.
QVariantMap reelDetailRows(const VideoInfo& info, const QString& startText, int quanta,
                           bool dropFrame, bool pullDown);

// The same keys with empty texts and transparent colours: the rows of no reel.
QVariantMap blankDetailRows();

// The learn button's hint: whether the reel's learned spans cover at least half of it.
QString learnReelHint(bool learned);

}  // namespace qv::ui
