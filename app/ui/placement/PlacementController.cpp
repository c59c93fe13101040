/*
 * Converts between the model's placement fractions and positions in overlay pixels. Reading starts
 * at pictureRect, passes through bandGeometry and tcGeometry, and feeds the properties, the hover
 * lists and the hit test; it is worked out afresh at each call. Writing starts at dragChanged,
 * which judges the press, and ends in apply, which sets the model; the model's change signals come
 * back as geometryChanged. dragEnded must follow each drag, or the next one on that target
 * inherits the old verdict.
 */
#include "app/ui/placement/PlacementController.h"

#include <algorithm>
#include <cmath>

#include "app/model/WaveformViewModel.h"
#include "app/ui/kit/HoverRegions.h"
#include "engine/TimecodeRaster.h"

namespace qv::ui {
namespace {

// The lower bound first, then the upper one.
double clampTo(double value, double low, double high) { return std::min(std::max(value, low), high); }

// The enum's order is the index into validated_, which has six entries; a new target needs a
// larger array.
size_t index(PlacementController::Target target) { return static_cast<size_t>(target); }

}  // namespace

PlacementController::PlacementController(WaveformViewModel& model, QObject* parent)
    : QObject(parent), model_(model) {
    // One signal serves all these changes because the geometry properties share it as their
    // notifier. The session format is among them since its aspect moves the picture, and with it
    // every outline.
    auto changed = [this] { emit geometryChanged(); };
    connect(&model, &WaveformViewModel::waveformVisibleChanged, this, changed);
    connect(&model, &WaveformViewModel::waveformVerticalPositionChanged, this, changed);
    connect(&model, &WaveformViewModel::waveformHeightChanged, this, changed);
    connect(&model, &WaveformViewModel::waveform2VisibleChanged, this, changed);
    connect(&model, &WaveformViewModel::waveform2VerticalPositionChanged, this, changed);
    connect(&model, &WaveformViewModel::waveform2HeightChanged, this, changed);
    connect(&model, &WaveformViewModel::tcEnabledChanged, this, changed);
    connect(&model, &WaveformViewModel::tcCenterXChanged, this, changed);
    connect(&model, &WaveformViewModel::tcCenterYChanged, this, changed);
    connect(&model, &WaveformViewModel::tcHeightChanged, this, changed);
    connect(&model, &WaveformViewModel::sessionFormatChanged, this, changed);
}

double PlacementController::tcAspect() {
    static const double aspect = timecodeNominalAspect();
    return aspect;
}

void PlacementController::setAreaSize(const QSizeF& size) {
    if (size == area_) return;
    area_ = size;
    emit geometryChanged();
}

QRectF PlacementController::pictureRect() const {
    const double w = area_.width();
    const double h = area_.height();
    const auto& format = model_.sessionFormat();
    // Leaving early here also keeps the divisions below from meeting a zero height or aspect.
    if (!format || format->height <= 0 || format->width <= 0 || w <= 0 || h <= 0) {
        return QRectF(0, 0, std::max(w, 0.0), std::max(h, 0.0));
    }
    const double aspect = double(format->width) / double(format->height);
    // An area wider than the picture gets bars at the sides, otherwise above and below. For a 1920
    // × 1080 format, an 800 × 600 area gives a picture 450 high that starts at y = 75.
    if (w / h > aspect) {
        const double pw = h * aspect;
        return QRectF((w - pw) / 2, 0, pw, h);
    }
    const double ph = w / aspect;
    return QRectF(0, (h - ph) / 2, w, ph);
}

PlacementController::BandGeometry PlacementController::bandGeometry(int slot) const {
    const QRectF p = pictureRect();
    const double c = slot == 1 ? model_.waveformVerticalPosition()
                               : model_.waveform2VerticalPosition();
    const double h = slot == 1 ? model_.waveformHeight() : model_.waveform2Height();
    // c is the centre line and h the half-height. In a picture 400 high at y = 50, c = 0.5 and h =
    // 0.1 give a top of 210 and a band 80 high. Nothing is clamped here, so a band with c below h
    // reaches above the picture.
    const double top = p.y() + p.height() * (c - h);
    return {QRectF(p.x(), top, p.width(), 2 * p.height() * h),
            QPointF(p.x() + p.width() / 2, top)};
}

PlacementController::TcGeometry PlacementController::tcGeometry() const {
    const QRectF p = pictureRect();
    // Both sides of the box derive from the picture's height, so a wider picture moves the box but
    // does not stretch it.
    const double b = p.height() * model_.tcHeight();
    const double a = b * tcAspect();
    const QRectF rect(p.x() + p.width() * model_.tcCenterX() - a / 2,
                      p.y() + p.height() * model_.tcCenterY() - b / 2, a, b);
    return {rect, rect.bottomRight()};
}

bool PlacementController::band1Visible() const { return model_.waveformVisible(); }
bool PlacementController::band2Visible() const { return model_.waveform2Visible(); }
bool PlacementController::tcVisible() const { return model_.tcEnabled(); }

std::vector<QRectF> PlacementController::activeBandRects() const {
    std::vector<QRectF> rects;
    if (band1Visible()) rects.push_back(bandGeometry(1).band);
    if (band2Visible()) rects.push_back(bandGeometry(2).band);
    return rects;
}

// Uses the same conditions and order as activeBandRects(), so equal positions in the two lists
// belong to the same band.
std::vector<QPointF> PlacementController::activeResizePoints() const {
    std::vector<QPointF> points;
    if (band1Visible()) points.push_back(bandGeometry(1).resize);
    if (band2Visible()) points.push_back(bandGeometry(2).resize);
    return points;
}

QVariantList PlacementController::activeBandRectList() const {
    QVariantList list;
    for (const QRectF& rect : activeBandRects()) list.append(rect);
    return list;
}

QVariantList PlacementController::activeResizePointList() const {
    QVariantList list;
    for (const QPointF& point : activeResizePoints()) list.append(point);
    return list;
}

QVariant PlacementController::activeTcRect() const {
    // tcGeometry() yields a rectangle even while the box is off, so the empty variant is what
    // tells a reader that it is hidden.
    return tcVisible() ? QVariant(tcGeometry().rect) : QVariant();
}

QVariant PlacementController::activeTcCorner() const {
    return tcVisible() ? QVariant(tcGeometry().corner) : QVariant();
}

bool PlacementController::targetContains(Target target, QPointF point) const {
    // A hidden target is never under a point.
    switch (target) {
        case Target::Band1Body:
        case Target::Band1Handle:
            if (!band1Visible()) return false;
            break;
        case Target::Band2Body:
        case Target::Band2Handle:
            if (!band2Visible()) return false;
            break;
        case Target::TcBox:
        case Target::TcHandle:
            if (!tcVisible()) return false;
            break;
    }
    // Each target is judged alone, without regard to stacking: a point just below the middle of a
    // band's top edge lies on both its body and its handle.
    switch (target) {
        case Target::Band1Body:
            return rectHolds(bandGeometry(1).band, point);
        case Target::Band1Handle:
            return withinRadius(bandGeometry(1).resize, point, kHandleRadius);
        case Target::Band2Body:
            return rectHolds(bandGeometry(2).band, point);
        case Target::Band2Handle:
            return withinRadius(bandGeometry(2).resize, point, kHandleRadius);
        case Target::TcBox:
            return rectHolds(tcGeometry().rect, point);
        case Target::TcHandle:
            return withinRadius(tcGeometry().corner, point, kHandleRadius);
    }
    return false;
}

std::optional<bool> PlacementController::validation(Target target) const {
    return validated_[index(target)];
}

// A verdict of false counts as well: a drag that started off its target is still under way until
// dragEnded() clears it.
bool PlacementController::dragging() const {
    return std::any_of(validated_.begin(), validated_.end(),
                       [](const std::optional<bool>& v) { return v.has_value(); });
}

void PlacementController::dragChanged(Target target, QPointF press, QPointF current) {
    std::optional<bool>& verdict = validated_[index(target)];
    if (!verdict) {
        // Read before the verdict is stored, because storing it makes dragging() true. With two
        // drags at once, only the first emits the signal.
        const bool wasDragging = dragging();
        verdict = targetContains(target, press);
        if (!wasDragging) emit draggingChanged();
    }
    // A refused drag writes nothing for its whole length, even if the pointer later crosses the
    // target.
    if (*verdict) apply(target, current);
}

void PlacementController::dragEnded(Target target) {
    std::optional<bool>& verdict = validated_[index(target)];
    // An end without a first change, or a second end, leaves the state alone and emits nothing.
    if (!verdict) return;
    verdict.reset();
    if (!dragging()) emit draggingChanged();
}

void PlacementController::apply(Target target, QPointF at) {
    const QRectF p = pictureRect();
    if (p.width() <= 0 || p.height() <= 0) return;
    // The pointer may leave the picture during a drag, so x and y can fall below 0 or above 1;
    // each case clamps what it writes.
    const double x = (at.x() - p.x()) / p.width();
    const double y = (at.y() - p.y()) / p.height();
    switch (target) {
        case Target::Band1Body:
            // The centre line goes to the pointer itself, not by the distance moved, so a band
            // grabbed off its centre jumps there at the first change.
            model_.setWaveformVerticalPosition(clampTo(y, 0, 1));
            break;
        case Target::Band2Body:
            model_.setWaveform2VerticalPosition(clampTo(y, 0, 1));
            break;
        // With the centre at 0.6, a pointer at 0.45 gives a half-height of 0.15. A pointer below
        // the centre gives a negative value, which the clamp raises to 0.05.
        case Target::Band1Handle:
            // The top edge follows the pointer; the band grows about its centre.
            model_.setWaveformHeight(clampTo(model_.waveformVerticalPosition() - y,
                                             kMinBandHalfHeight, kMaxBandHalfHeight));
            break;
        case Target::Band2Handle:
            model_.setWaveform2Height(clampTo(model_.waveform2VerticalPosition() - y,
                                              kMinBandHalfHeight, kMaxBandHalfHeight));
            break;
        case Target::TcBox: {
            double u = clampTo(x, 0, 1);
            // Only the horizontal centre snaps: 0.49 becomes 0.5, while 0.47 stays.
            if (std::abs(u - 0.5) < kCentreSnap) u = 0.5;
            model_.setTcCenterX(u);
            model_.setTcCenterY(clampTo(y, 0, 1));
            break;
        }
        // Doubled because the box grows about its centre: centre 0.8 and pointer 0.85 give a
        // height of 0.1. At or above the centre the minimum of 0.02 holds.
        case Target::TcHandle:
            // The bottom edge follows the pointer's height; the width follows from the aspect.
            model_.setTcHeight(clampTo(2 * (y - model_.tcCenterY()), kMinTcHeight, kMaxTcHeight));
            break;
    }
}

}  // namespace qv::ui
