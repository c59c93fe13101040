#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>
#include <vector>

namespace qv {
class WaveformViewModel;
}

namespace qv::ui {

// What the waveform placement overlay knows: where the two waveform bands and the burnt-in
// timecode box lie over the console's preview, and what a drag on one of them writes to the
// model. The overlay only draws the outlines and handles it reads here and passes its drag
// handlers' press and current positions back; the model's placement properties are written at
// every change of a drag, never at its end.
//
// Placement values are fractions of the picture: vertical values from its top edge, a band is
// its centre line and half-height across the whole width, the box is its centre and full
// height, its width that height times the timecode text's aspect. The picture is the rectangle
// that the preview fits the session format's aspect into (letterbox or pillarbox bars left
// out), the whole overlay without a session format, so the outlines frame what the compositor
// draws for pictures of any shape.
//
// A drag counts for a target only when it started on it: the target decides once, at the
// drag's first change, from the press position, and keeps that verdict to the drag's end.
//
// Thread: main. The model must outlive the controller.
class PlacementController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console with the model")
    // The overlay's size, in its own logical pixels (origin top-left, y downward).
    Q_PROPERTY(QSizeF areaSize READ areaSize WRITE setAreaSize NOTIFY geometryChanged)
    Q_PROPERTY(QRectF pictureRect READ pictureRect NOTIFY geometryChanged)
    Q_PROPERTY(bool band1Visible READ band1Visible NOTIFY geometryChanged)
    Q_PROPERTY(QRectF band1Rect READ band1Rect NOTIFY geometryChanged)
    Q_PROPERTY(QPointF band1Handle READ band1Handle NOTIFY geometryChanged)
    Q_PROPERTY(bool band2Visible READ band2Visible NOTIFY geometryChanged)
    Q_PROPERTY(QRectF band2Rect READ band2Rect NOTIFY geometryChanged)
    Q_PROPERTY(QPointF band2Handle READ band2Handle NOTIFY geometryChanged)
    Q_PROPERTY(bool tcVisible READ tcVisible NOTIFY geometryChanged)
    Q_PROPERTY(QRectF tcRect READ tcRect NOTIFY geometryChanged)
    Q_PROPERTY(QPointF tcCorner READ tcCorner NOTIFY geometryChanged)
    // For the hover cursors: the visible bands' rectangles and handle points (band 1 first), and
    // the box and its corner, null while the box is off.
    Q_PROPERTY(QVariantList activeBandRects READ activeBandRectList NOTIFY geometryChanged)
    Q_PROPERTY(QVariantList activeResizePoints READ activeResizePointList NOTIFY geometryChanged)
    Q_PROPERTY(QVariant activeTcRect READ activeTcRect NOTIFY geometryChanged)
    Q_PROPERTY(QVariant activeTcCorner READ activeTcCorner NOTIFY geometryChanged)
    // A drag has passed its first change and not ended yet.
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)

public:
    // The six drag targets, in the overlay's stacking order from the bottom.
    enum class Target { Band1Body, Band1Handle, Band2Body, Band2Handle, TcBox, TcHandle };
    Q_ENUM(Target)

    // A handle takes a drag within this distance of its centre (inclusive).
    static constexpr double kHandleRadius = 14.0;
    // The box's centre snaps to the horizontal middle when it comes closer than this.
    static constexpr double kCentreSnap = 0.02;
    static constexpr double kMinBandHalfHeight = 0.05;
    static constexpr double kMaxBandHalfHeight = 0.5;
    static constexpr double kMinTcHeight = 0.02;
    static constexpr double kMaxTcHeight = 0.42;

    struct BandGeometry {
        QRectF band;     // the band across the picture's width
        QPointF resize;  // its handle: the middle of its top edge
    };
    struct TcGeometry {
        QRectF rect;
        QPointF corner;  // its handle: the bottom-right corner
    };

    explicit PlacementController(WaveformViewModel& model, QObject* parent = nullptr);

    // Width over height of the timecode box, measured once per process from the engine's text.
    static double tcAspect();

    QSizeF areaSize() const { return area_; }
    void setAreaSize(const QSizeF& size);
    QRectF pictureRect() const;

    // Slot 1 is band 1, any other slot band 2.
    BandGeometry bandGeometry(int slot) const;
    TcGeometry tcGeometry() const;
    // The visible bands' rectangles and handle points, band 1 first.
    std::vector<QRectF> activeBandRects() const;
    std::vector<QPointF> activeResizePoints() const;

    bool band1Visible() const;
    QRectF band1Rect() const { return bandGeometry(1).band; }
    QPointF band1Handle() const { return bandGeometry(1).resize; }
    bool band2Visible() const;
    QRectF band2Rect() const { return bandGeometry(2).band; }
    QPointF band2Handle() const { return bandGeometry(2).resize; }
    bool tcVisible() const;
    QRectF tcRect() const { return tcGeometry().rect; }
    QPointF tcCorner() const { return tcGeometry().corner; }
    QVariantList activeBandRectList() const;
    QVariantList activeResizePointList() const;
    QVariant activeTcRect() const;
    QVariant activeTcCorner() const;

    // Whether a point lies on a target (its rectangle, or within the handle radius).
    bool targetContains(Target target, QPointF point) const;
    // The verdict of the drag under way on a target: none before its first change.
    std::optional<bool> validation(Target target) const;
    bool dragging() const;

    // A drag handler of `target` moved: `press` is where the button went down, `current` where
    // the pointer is, both in the overlay's coordinates. Called only once the drag has passed
    // its threshold.
    Q_INVOKABLE void dragChanged(Target target, QPointF press, QPointF current);
    // The drag on `target` ended or was cancelled.
    Q_INVOKABLE void dragEnded(Target target);

signals:
    void geometryChanged();
    void draggingChanged();

private:
    void apply(Target target, QPointF at);

    WaveformViewModel& model_;
    QSizeF area_;
    std::array<std::optional<bool>, 6> validated_;
};

}  // namespace qv::ui
