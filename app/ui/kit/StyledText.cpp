/*
 * Turns a list of styled runs into rich text markup, with symbols as inline images sized from the
 * font, or into plain text for use without markup.
 */
#include "app/ui/kit/StyledText.h"

#include <QFontMetricsF>

#include <cmath>

#include "app/ui/kit/IconImageProvider.h"
#include "app/ui/kit/ProTheme.h"

namespace qv::ui {

// The font's ascent rounded up to whole pixels: 11.2 gives 12.
int StyledText::symbolSide(qreal pointSize) {
    const QFontMetricsF metrics(ProTheme().font(pointSize));
    return static_cast<int>(std::ceil(metrics.ascent()));
}

QString StyledText::build(const std::vector<StyledRun>& runs, const QColor& baseColor,
                          int symbolSide) {
    QString out;
    for (const StyledRun& run : runs) {
        if (!run.symbolName.isEmpty()) {
            out += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%2\" align=\"middle\">")
                       .arg(IconImageProvider::url(run.symbolName, symbolSide, run.color))
                       .arg(symbolSide);
            continue;
        }
        // Escaping comes first: done after the replacement, it would turn the <br> tags into
        // visible text.
        QString words = run.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        if (run.weight != StyledRun::Weight::regular)
            words = QStringLiteral("<b>") + words + QStringLiteral("</b>");
        // Text in the base colour gets no tag and takes the colour of whatever shows it.
        if (run.color.isValid() && run.color.rgba() != baseColor.rgba())
            words = QStringLiteral("<font color=\"%1\">").arg(run.color.name(QColor::HexRgb)) +
                    words + QStringLiteral("</font>");
        out += words;
    }
    return out;
}

// "Press ", a symbol without text and " now" join with two spaces, which become one: "Press now".
QString StyledText::plain(const std::vector<StyledRun>& runs) {
    QString text;
    for (const StyledRun& run : runs) text += run.text;
    // A symbol between two words leaves their two spaces.
    return text.replace(QStringLiteral("  "), QStringLiteral(" "));
}

}  // namespace qv::ui
