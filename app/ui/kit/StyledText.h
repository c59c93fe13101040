#pragma once

// Qt's styled text (Text.StyledText) built from runs of constant words and inline symbols, for
// the few texts of the module that mix weights, colours and pictures in one paragraph. Every
// run's words are HTML-escaped, so "&", "<" and quotes read as they are written; a "\n" is a
// line break. A symbol is an inline picture from the icon provider, as tall as the text's
// ascent, in its run's colour.
// Thread: main (the symbol side reads the screen's logical DPI through ProTheme's fonts).

#include <QColor>
#include <QString>

#include <vector>

namespace qv::ui {

struct StyledRun {
    enum class Weight { regular, semibold, bold };

    // Words (symbolName empty) or one symbol (text empty).
    QString text;
    QString symbolName;
    QColor color;
    Weight weight = Weight::regular;

    static StyledRun words(QString text, QColor color, Weight weight = Weight::regular) {
        return {std::move(text), QString(), std::move(color), weight};
    }
    static StyledRun symbol(QString name, QColor color) {
        return {QString(), std::move(name), std::move(color), Weight::regular};
    }
};

class StyledText {
public:
    // The side of an inline symbol in a text of `pointSize`: the font's ascent, rounded up.
    static int symbolSide(qreal pointSize);

    // The styled text of `runs`. Words in `baseColor` (the Text item's own colour) carry no
    // colour of their own. Styled text knows bold only: a semibold run is drawn bold.
    static QString build(const std::vector<StyledRun>& runs, const QColor& baseColor,
                         int symbolSide);

    // The words of `runs` as plain text, for screen readers: symbols are left out, line breaks
    // kept.
    static QString plain(const std::vector<StyledRun>& runs);
};

}  // namespace qv::ui
