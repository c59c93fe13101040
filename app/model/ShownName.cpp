/*
 * Turns a name that came from outside into the form the interface shows. One pass over the UTF-8
 * bytes collects the code points worth keeping and notes whether anything is visible and whether
 * anything runs right to left; those two flags then decide between the placeholder, a shortened
 * text and a text wrapped in isolates.
 */
#include "app/model/ShownName.h"

#include <QChar>
#include <QTextBoundaryFinder>

#include <optional>

#include "engine/base/InstanceNameRule.h"

namespace qv {

namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;
constexpr char16_t kEllipsis = 0x2026;

// Line and paragraph breaks and tabulations: they stand between words.
bool separatesWords(char32_t c) {
    return c == '\t' || c == '\n' || c == 0x0B || c == 0x0C || c == '\r' || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

// AN, the Arabic-Indic digits, counts too: a name holding only such digits still gets isolated.
bool isRightToLeft(char32_t c) {
    const QChar::Direction direction = QChar::direction(c);
    return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN;
}

}  // namespace

QString shownName(std::string_view utf8, NamePlace place) {
    namespace rule = instancename;
    std::u32string kept;
    bool visible = false;
    bool rightToLeft = false;
    // The loop has no increment of its own: nextCodePoint moves `at` past what it read.
    for (size_t at = 0; at < utf8.size();) {
        const std::optional<char32_t> c = rule::nextCodePoint(utf8, at);
        const char32_t point = c.value_or(0xFFFD);
        // Comes before the hidden test so a break leaves a space, and it never sets `visible`: a
        // name of line feeds alone ends as the placeholder.
        if (separatesWords(point)) {
            kept.push_back(U' ');
            continue;
        }
        if (rule::isHidden(point)) continue;
        kept.push_back(point);
        visible = visible || !rule::showsNothing(point);
        rightToLeft = rightToLeft || isRightToLeft(point);
    }
    if (!visible) return QString::fromUtf8(kShownNamePlaceholder);

    QString shown = QString::fromUcs4(kept.data(), qsizetype(kept.size()));
    if (qsizetype(kept.size()) > kShownNameMaxCharacters) {
        // The code unit where the code point that the ellipsis takes the place of begins, moved
        // back to the start of its grapheme cluster.
        qsizetype cut = 0;
        // Sums UTF-16 units over the first 63 code points, leaving the 64th place to the ellipsis.
        // The isolates come on top of the 64.
        for (qsizetype points = 0; points < kShownNameMaxCharacters - 1; ++points)
            cut += QChar::requiresSurrogates(kept[size_t(points)]) ? 2 : 1;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, shown);
        graphemes.setPosition(cut);
        if (!graphemes.isAtBoundary()) cut = graphemes.toPreviousBoundary();
        shown = shown.left(cut) + QChar(kEllipsis);
    }
    if (rightToLeft && place == NamePlace::withinText)
        shown = QChar(kFirstStrongIsolate) + shown + QChar(kPopDirectionalIsolate);
    return shown;
}

std::string shownNameText(std::string_view utf8) { return shownName(utf8).toStdString(); }

}  // namespace qv
