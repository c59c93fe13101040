#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "app/ui/kit/ConsoleVisibility.h"
#include "app/ui/reeltrack/ReelBlockModel.h"
#include "app/ui/reeltrack/TrackLayout.h"
#include "engine/base/MainExecutor.h"

namespace qv {
class WaveformViewModel;
}

namespace qv::ui {

// Behind ReelTrackView, the reel timeline strip under the console's preview: every loaded and
// offline reel as a block in start order on a strip fitted to its width, a playhead that follows
// the session position, scrubbing, and file drops handed to the reel import.
//
// - Layout: rebuilt from the model's reels, offline reels and zoom on every change of them. The
//   zoom is fitted to the visible width when the strip comes on screen, when that width changes
//   and when the number of items changes (not when a reel moves).
// - Playhead: while the strip is on screen (the view shown and at least one item), it reads the
//   model's session position (the router's) every 16,666,666 ns while the console can be seen,
//   and only looks again every 250 ms, reading nothing, while it cannot. No read while
//   scrubbing; nothing to read without a router.
// - Scrub: a press, every move and the release, in content coordinates, through the model's
//   scrub operations; the time under the pointer (clamped to the visible part of the strip)
//   pauses the router as an external seek, and following the DAW is turned off on every change.
//
// Thread: main (the MainExecutor).
class ReelTrackController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console")
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY layoutChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY layoutChanged)
    Q_PROPERTY(QAbstractItemModel* blocks READ blocks CONSTANT)
    Q_PROPERTY(qreal playheadX READ playheadX NOTIFY playheadXChanged)
    Q_PROPERTY(qreal trackHeight READ trackHeight CONSTANT)
    Q_PROPERTY(qreal viewportWidth READ viewportWidth WRITE setViewportWidth NOTIFY
                   viewportWidthChanged)
    // The screen's device pixels per point: the playhead moves by whole device pixels.
    Q_PROPERTY(qreal pixelRatio READ pixelRatio WRITE setPixelRatio NOTIFY pixelRatioChanged)
    // The scroll view's contentX (the strip's content origin, negated).
    Q_PROPERTY(qreal contentX READ contentX WRITE setContentX NOTIFY contentXChanged)
    Q_PROPERTY(bool dropTargeted READ dropTargeted WRITE setDropTargeted NOTIFY
                   dropTargetedChanged)
    Q_PROPERTY(QColor outlineColor READ outlineColor NOTIFY dropTargetedChanged)
    Q_PROPERTY(qreal outlineWidth READ outlineWidth NOTIFY dropTargetedChanged)
    Q_PROPERTY(bool scrubbing READ scrubbing NOTIFY scrubbingChanged)
    Q_PROPERTY(int quanta READ quanta WRITE setQuanta NOTIFY conventionChanged)
    Q_PROPERTY(bool dropFrame READ dropFrame WRITE setDropFrame NOTIFY conventionChanged)
    Q_PROPERTY(bool pullDown READ pullDown WRITE setPullDown NOTIFY conventionChanged)

public:
    static constexpr int64_t kVisiblePeriodNs = 16'666'666;
    static constexpr int64_t kHiddenPeriodNs = 250'000'000;
    static constexpr qreal kTrackHeight = 46;

    ReelTrackController(WaveformViewModel& model, MainExecutor& main,
                        const ConsoleVisibility& visibility, QObject* parent = nullptr);
    ~ReelTrackController() override;

    // Called with the URLs of files dropped on the strip (set by the console).
    std::function<void(const QList<QUrl>& urls)> onAddReels;

    bool hasItems() const { return !layout_.items.empty(); }
    qreal contentWidth() const { return layout_.contentWidth(); }
    QAbstractItemModel* blocks() { return &blocks_; }
    const ReelBlockModel& blockModel() const { return blocks_; }
    qreal playheadX() const { return playheadX_; }
    qreal trackHeight() const { return kTrackHeight; }
    qreal viewportWidth() const { return viewportWidth_; }
    void setViewportWidth(qreal width);
    qreal pixelRatio() const { return pixelRatio_; }
    void setPixelRatio(qreal ratio);
    qreal contentX() const { return contentX_; }
    void setContentX(qreal contentX);
    bool dropTargeted() const { return dropTargeted_; }
    void setDropTargeted(bool targeted);
    QColor outlineColor() const;
    qreal outlineWidth() const { return dropTargeted_ ? 2 : 1; }
    bool scrubbing() const { return scrubbing_; }
    int quanta() const { return quanta_; }
    bool dropFrame() const { return dropFrame_; }
    bool pullDown() const { return pullDown_; }
    void setQuanta(int quanta);
    void setDropFrame(bool dropFrame);
    void setPullDown(bool pullDown);

    const TrackLayout& layout() const { return layout_; }
    double livePlayheadSeconds() const { return livePlayheadSeconds_; }
    // Whether the strip is on screen: the view shown, with at least one item.
    bool onScreen() const { return onScreen_; }

    // The view came on screen with its width / left the screen.
    Q_INVOKABLE void appeared(qreal width);
    Q_INVOKABLE void disappeared();
    // A scrub gesture's press or move, and its release, at a content x.
    Q_INVOKABLE void scrubChanged(qreal x);
    Q_INVOKABLE void scrubEnded(qreal x);
    // Files dropped on the strip.
    Q_INVOKABLE void addReels(const QList<QUrl>& urls);

    // Chooses the zoom at which the whole strip fits `width` and stores it in the model.
    void fitToWidth(qreal width);

signals:
    void layoutChanged();
    void playheadXChanged();
    void viewportWidthChanged();
    void pixelRatioChanged();
    void contentXChanged();
    void dropTargetedChanged();
    void scrubbingChanged();
    void conventionChanged();

private:
    std::vector<TrackItem> currentItems() const;
    void rebuild();
    void publishBlocks();
    void updateOnScreen();
    void scheduleRefresh();
    void setLivePlayheadSeconds(double seconds);
    void updatePlayheadX();
    void setScrubbing(bool scrubbing);

    WaveformViewModel& model_;
    MainExecutor& main_;
    const ConsoleVisibility& visibility_;
    ReelBlockModel blocks_;
    TrackLayout layout_;
    size_t itemCount_ = 0;
    bool shown_ = false;
    bool onScreen_ = false;
    qreal viewportWidth_ = 0;
    qreal pixelRatio_ = 1;
    qreal contentX_ = 0;
    bool dropTargeted_ = false;
    bool scrubbing_ = false;
    double livePlayheadSeconds_ = 0;
    qreal playheadX_ = TrackLayout::kLeadingPadding;
    int quanta_ = 25;
    bool dropFrame_ = false;
    bool pullDown_ = false;
    TaskHandle sleep_;
};

}  // namespace qv::ui
