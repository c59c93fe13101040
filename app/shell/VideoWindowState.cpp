/*
 * Turns a window frame into text and back for the defaults, and into the session's set_view_state
 * line. The stored form is "{{x, y}, {width, height}}", for example "{{100, 50}, {960, 540}}". The
 * reader accepts that whole form or nothing, so a damaged value yields no frame.
 */
#include "app/shell/VideoWindowState.h"

#include <charconv>
#include <cmath>

#include "engine/base/PluginLine.h"

namespace qv {
namespace {

std::string shortest(double value) {
    char buffer[64];
    // Gives the fewest digits that read back as the same double, whatever the locale: 960.0
    // becomes "960". No terminator is written, so the end pointer bounds the string.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

// A small cursor over the text: blanks are skipped before every token.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool expect(char c) {
        skipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    std::optional<double> number() {
        skipBlanks();
        // from_chars takes no leading '+'; a leading '-' is part of its grammar.
        double value = 0;
        const char* begin = text_.data() + pos_;
        const auto [end, ec] = std::from_chars(begin, text_.data() + text_.size(), value);
        // Text such as "inf" parses, so finiteness is tested separately; "1e400" already fails as
        // out of range.
        if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
        pos_ += size_t(end - begin);
        return value;
    }
    bool atEnd() {
        skipBlanks();
        return pos_ == text_.size();
    }

private:
    void skipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

std::string rectText(const geometry::Rect& frame) {
    return "{{" + shortest(frame.x) + ", " + shortest(frame.y) + "}, {" + shortest(frame.width) +
           ", " + shortest(frame.height) + "}}";
}

std::optional<geometry::Rect> parseRectText(std::string_view text) {
    Reader in(text);
    std::optional<double> x, y, w, h;
    if (!in.expect('{') || !in.expect('{') || !(x = in.number()) || !in.expect(',') ||
        !(y = in.number()) || !in.expect('}') || !in.expect(',') || !in.expect('{') ||
        !(w = in.number()) || !in.expect(',') || !(h = in.number()) || !in.expect('}') ||
        !in.expect('}') || !in.atEnd())
        return std::nullopt;
    // A side of exactly 1 is refused, as are zero and negative sizes.
    if (!(*w > 1.0) || !(*h > 1.0)) return std::nullopt;
    return geometry::Rect{*x, *y, *w, *h};
}

std::optional<std::string> setViewStateLine(const geometry::Rect& frame, bool pinned) {
    PluginLine line("set_view_state");
    line.number("x", frame.x)
        .number("y", frame.y)
        .number("w", frame.width)
        .number("h", frame.height)
        .boolean("pinned", pinned);
    // Empty when the line cannot be made, which callers must check before sending.
    return line.text();
}

}  // namespace qv
