#pragma once

// The application's one palette and its fonts, shared by every window. The colours are C++
// constants (ProTheme::panel()) that QML reads through the singleton `ProTheme` of the module
// Quorvelle.Ui (ProTheme.panel, ProTheme.font(12.5, Font.Medium)).
// Thread: main (the font helpers read the primary screen's logical DPI).

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

class ProTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor bg READ bg CONSTANT)
    Q_PROPERTY(QColor chrome READ chrome CONSTANT)
    Q_PROPERTY(QColor panel READ panel CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor accentText READ accentText CONSTANT)
    Q_PROPERTY(QColor selection READ selection CONSTANT)
    Q_PROPERTY(QColor selectedText READ selectedText CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor playheadRed READ playheadRed CONSTANT)
    Q_PROPERTY(QColor border READ border CONSTANT)
    Q_PROPERTY(QColor secondaryLabel READ secondaryLabel CONSTANT)
    Q_PROPERTY(QColor systemRed READ systemRed CONSTANT)
    Q_PROPERTY(QString uiFamily READ uiFamily CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    Q_PROPERTY(int switchDurationMs READ switchDurationMs CONSTANT)
    Q_PROPERTY(QList<qreal> easeInOut READ easeInOut CONSTANT)
    Q_PROPERTY(QList<qreal> easeIn READ easeIn CONSTANT)
    Q_PROPERTY(QList<qreal> easeOut READ easeOut CONSTANT)

public:
    explicit ProTheme(QObject* parent = nullptr) : QObject(parent) {}

    // sRGB, opaque except `border` (white at 0.08).
    static QColor bg() { return QColor::fromRgbF(0.063f, 0.071f, 0.086f); }
    static QColor chrome() { return QColor::fromRgbF(0.086f, 0.098f, 0.122f); }
    static QColor panel() { return QColor::fromRgbF(0.094f, 0.11f, 0.133f); }
    static QColor textPrimary() { return QColor::fromRgbF(0.91f, 0.92f, 0.93f); }
    static QColor textSecondary() { return QColor::fromRgbF(0.6f, 0.63f, 0.67f); }
    static QColor accent() { return QColor::fromRgbF(0.255f, 0.412f, 0.882f); }
    static QColor accentText() { return QColor::fromRgbF(0.44f, 0.6f, 1.0f); }
    // Selected text in the fields: white on the accent's darker shade, readable (contrast 8:1;
    // accentText on accent was 1.8:1, white on accent itself barely 4.5:1).
    static QColor selection() { return QColor::fromRgbF(0.18f, 0.29f, 0.62f); }
    static QColor selectedText() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f); }
    static QColor green() { return QColor::fromRgbF(0.18f, 0.76f, 0.49f); }
    static QColor orange() { return QColor::fromRgbF(0.95f, 0.6f, 0.15f); }
    static QColor playheadRed() { return QColor::fromRgbF(1.0f, 0.18f, 0.18f); }
    static QColor border() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.08f); }
    // The platform's secondary label colour in the dark appearance (white at 0.55), for the few
    // texts a view gives the system's colour rather than one of the palette's.
    static QColor secondaryLabel() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.55f); }
    // The red of warnings that the desktop's own red would draw elsewhere; Linux desktops have
    // no such colour, so it is this one, fixed.
    static QColor systemRed() { return QColor::fromRgbF(1.0f, 0.271f, 0.227f); }

    // Inter for UI text, JetBrains Mono for monospaced UI text.
    static QString uiFamily() { return QStringLiteral("Inter"); }
    static QString monoFamily() { return QStringLiteral("JetBrains Mono"); }

    // The switch's knob slide and colour cross-fade: 0.15 s on the ease-in-out curve, given as
    // the control points of Easing.BezierSpline (0.42, 0, 0.58, 1, then the end point 1, 1).
    static int switchDurationMs() { return 150; }
    static QList<qreal> easeInOut() { return {0.42, 0.0, 0.58, 1.0, 1.0, 1.0}; }
    // The platform's standard ease-in and ease-out curves, in the same form.
    static QList<qreal> easeIn() { return {0.42, 0.0, 1.0, 1.0, 1.0, 1.0}; }
    static QList<qreal> easeOut() { return {0.0, 0.0, 0.58, 1.0, 1.0, 1.0}; }

    // A font of `pt` points, one point being one logical pixel: Qt turns a point size into
    // pixels with the screen's logical DPI, so the point size asked of Qt is pt × 72 / DPI
    // (QML's pixelSize would round 12.5 to an integer). `tracking` is extra space after each
    // glyph, in the same points.
    static QFont fontFor(qreal pt, int weight, bool mono, qreal tracking, qreal logicalDpi,
                         bool italic = false);
    Q_INVOKABLE QFont font(qreal pt, int weight = QFont::Normal, bool mono = false,
                           qreal tracking = 0, bool italic = false) const;
};

}  // namespace qv::ui
