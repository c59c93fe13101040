/*
 * Builds the application's fonts, with font() supplying the primary screen's DPI to the
 * calculation in fontFor().
 */
#include "app/ui/kit/ProTheme.h"

#include <QGuiApplication>
#include <QScreen>

namespace qv::ui {

QFont ProTheme::fontFor(qreal pt, int weight, bool mono, qreal tracking, qreal logicalDpi,
                        bool italic) {
    QFont font(mono ? monoFamily() : uiFamily());
    font.setStyleHint(mono ? QFont::Monospace : QFont::SansSerif);
    // At 96 DPI, 12.5 asks Qt for 9.375 points, which it turns back into 12.5 pixels.
    font.setPointSizeF(pt * 72.0 / logicalDpi);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(italic);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QFont ProTheme::font(qreal pt, int weight, bool mono, qreal tracking, bool italic) const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, 96 keeps the division in fontFor() defined.
    const qreal dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return fontFor(pt, weight, mono, tracking, dpi, italic);
}

}  // namespace qv::ui
