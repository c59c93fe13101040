/*
 * Reads values out of a line of JSON by text search, and builds escaped text and locale-free
 * numbers for writing. Each extractor finds its key through valueStart and then bounds the value:
 * booleans and numbers with valueEnd, strings by scanning to the closing quote, arrays at the next
 * bracket. Strings pass through jsonUnescape and then toValidUtf8; numbers go through
 * parseDoubleC. parseSavedReels cuts out one object at a time, so that the same extractors see
 * just that object's keys. Nothing is kept between calls except one C locale object.
 */
#include "plugin/core/JsonText.h"

#include "plugin/core/SegmentLimits.h"

#include "engine/base/Utf8.h"

#include <locale.h>
#include <clocale>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace quorvelle {

namespace {

// A run of these need not be a number as a whole: "1-2" is taken entire, and strtod then reads
// just the 1.
constexpr std::string_view kNumberChars = "-0123456789.eE+";

// The position right after "key": (followed by `tail`) in line, or npos.
size_t valueStart(std::string_view line, std::string_view key, std::string_view tail = {}) {
    // Both quotes belong to the pattern, so "start" matches neither "restart" nor "startSeconds".
    // A quoted key inside a string value does not match either, because its closing quote has a
    // backslash before it. The first match in the line wins, and a space before the colon prevents
    // one.
    std::string pattern;
    pattern.reserve(key.size() + 3 + tail.size());
    pattern += '"';
    pattern += key;
    pattern += "\":";
    pattern += tail;
    const size_t at = line.find(pattern);
    return at == std::string_view::npos ? at : at + pattern.size();
}

// A scalar value ends at the first comma or closing brace, or at the end of the line.
size_t valueEnd(std::string_view line, size_t start) {
    // Knows nothing of strings, whose text may hold a comma or brace, so it serves booleans and
    // numbers alone.
    const size_t end = line.find_first_of(",}", start);
    return end == std::string_view::npos ? line.size() : end;
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when there is none.
size_t utf8SequenceLength(std::string_view text, size_t at) {
    size_t next = at;
    return qv::utf8::nextCodePoint(text, next) ? next - at : 0;
}

locale_t cLocale() {
    // Built on first use, which the language makes thread-safe for a local static, and kept for
    // the life of the process. Passing it to strtod_l leaves the host's own locale untouched.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

double parseDoubleC(const char* text, size_t& consumed) {
    char* end = nullptr;
    // When nothing converts, strtod_l leaves end at text and consumed becomes 0. It also accepts
    // "inf" and "nan" and overflows to infinity, which is why callers test the value with
    // isfinite.
    const double value = strtod_l(text, &end, cLocale());
    consumed = static_cast<size_t>(end - text);
    return value;
}

std::string jsonEscape(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 8);
    for (const char ch : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test for
        // control bytes below.
        const auto byte = static_cast<unsigned char>(ch);
        switch (byte) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0x0F];
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t length = utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string toValidUtf8(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size()) {
        const size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            // One byte is skipped per replacement, so a good sequence right after a broken one is
            // kept: E2 82 41 becomes two U+FFFD and "A".
            appendUtf8(out, 0xFFFD);
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string jsonExtractUncutString(std::string_view line, std::string_view key) {
    const size_t start = valueStart(line, key);
    if (start == std::string_view::npos) return {};
    const size_t open = line.find('"', start);
    if (open == std::string_view::npos) return {};
    for (size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            return toValidUtf8(jsonUnescape(line.substr(open + 1, i - open - 1)));
        }
    }
    return {};
}

std::string jsonExtractString(std::string_view line, std::string_view key) {
    std::string text = jsonExtractUncutString(line, key);
    // The saved state ends each text at a zero byte: a text never holds one.
    if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return text;
}

bool jsonExtractBool(std::string_view line, std::string_view key, bool defaultValue) {
    const size_t start = valueStart(line, key);
    if (start == std::string_view::npos) return defaultValue;
    const size_t end = valueEnd(line, start);
    const size_t t = line.find("true", start);
    const size_t f = line.find("false", start);
    // The search runs on through the rest of the line, so a hit counts only before this value's
    // end: in {"a":1,"b":true} key "a" gives the default.
    const bool trueCounts = t != std::string_view::npos && t < end;
    const bool falseCounts = f != std::string_view::npos && f < end;
    if (trueCounts && (!falseCounts || t < f)) return true;
    if (falseCounts) return false;
    return defaultValue;
}

double jsonExtractNumber(std::string_view line, std::string_view key, double defaultValue) {
    const size_t start = valueStart(line, key);
    if (start == std::string_view::npos) return defaultValue;
    const size_t end = valueEnd(line, start);
    const size_t first = line.find_first_of("-0123456789", start);
    if (first == std::string_view::npos || first >= end) return defaultValue;
    size_t last = first;
    while (last < end && kNumberChars.find(line[last]) != std::string_view::npos) ++last;
    // The copy supplies the terminating zero that strtod needs, which a string_view does not
    // promise.
    const std::string run(line.substr(first, last - first));
    size_t consumed = 0;
    const double value = parseDoubleC(run.c_str(), consumed);
    if (consumed == 0 || !std::isfinite(value)) return defaultValue;
    return value;
}

std::vector<float> jsonExtractFloatArray(std::string_view line, std::string_view key) {
    std::vector<float> values;
    const size_t afterBracket = valueStart(line, key, "[");
    if (afterBracket == std::string_view::npos) return values;
    // valueStart returned the position after the bracket, so this steps back onto it. The bracket
    // must follow the colon directly.
    const size_t open = afterBracket - 1;
    const size_t close = line.find(']', open + 1);
    if (close == std::string_view::npos) return values;
    const std::string inner(line.substr(open + 1, close - open - 1));
    values.reserve(inner.size() / 6 + 8);
    const char* p = inner.c_str();
    const char* const end = p + inner.size();
    while (p < end) {
        size_t consumed = 0;
        const double value = parseDoubleC(p, consumed);
        // Without this stop the loop would never advance past text that is not a number; the
        // values read before it are kept.
        if (consumed == 0) break;
        // Beyond the float range a value would turn infinite (and its conversion is undefined).
        values.push_back(std::isfinite(value) && std::fabs(value) <= FLT_MAX
                             ? static_cast<float>(value)
                             : 0.0f);
        p += consumed;
        while (p < end && (*p == ',' || *p == ' ')) ++p;
    }
    return values;
}

bool readHex4(std::string_view text, size_t pos, uint32_t& codeUnit) {
    // The first test keeps the unsigned subtraction from wrapping. codeUnit is written only after
    // four valid digits; "00e9" builds up as 0, 0, 14, 233.
    if (pos > text.size() || text.size() - pos < 4) return false;
    uint32_t value = 0;
    for (size_t i = pos; i < pos + 4; ++i) {
        const char c = text[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        value = value * 16 + digit;
    }
    codeUnit = value;
    return true;
}

void appendUtf8(std::string& out, uint32_t c) {
    // The lead byte carries the top bits and each following byte six more: 0xE9 becomes C3 A9.
    // Surrogates and values past U+10FFFF are not checked here, so callers must not pass them.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string jsonUnescape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c != '\\' || i + 1 == raw.size()) {
            out += c;
            ++i;
            continue;
        }
        const char next = raw[i + 1];
        char simple = 0;
        switch (next) {
            case '"':
                simple = '"';
                break;
            case '/':
                simple = '/';
                break;
            case '\\':
                simple = '\\';
                break;
            case 'b':
                simple = '\b';
                break;
            case 'f':
                simple = '\f';
                break;
            case 'n':
                simple = '\n';
                break;
            case 'r':
                simple = '\r';
                break;
            case 't':
                simple = '\t';
                break;
            default:
                break;
        }
        if (simple != 0) {
            out += simple;
            i += 2;
            continue;
        }
        uint32_t unit = 0;
        if (next == 'u' && readHex4(raw, i + 2, unit)) {
            uint32_t codePoint = unit;
            size_t used = 6;
            uint32_t low = 0;
            // The bounds test must come before the indexing. When no low surrogate follows, just
            // the first six characters are used up, and what comes next is decoded on its own.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 7 < raw.size() && raw[i + 6] == '\\' &&
                raw[i + 7] == 'u' && readHex4(raw, i + 8, low) && low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x3D * 0x400 + 0x200 + 0x10000 =
                // 0x1F600.
                codePoint = (unit - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
                used = 12;
            }
            if (codePoint >= 0xD800 && codePoint <= 0xDFFF) codePoint = 0xFFFD;
            appendUtf8(out, codePoint);
            i += used;
            continue;
        }
        // Only the backslash is consumed; the character after it is copied as plain text on the
        // next turn.
        out += '\\';
        ++i;
    }
    return out;
}

namespace {

// The first closing brace after `open` outside strings; npos when a string runs to the end of
// the line or `limit` comes first.
size_t objectEnd(std::string_view line, size_t open, size_t limit) {
    for (size_t i = open + 1; i < limit; ++i) {
        const char c = line[i];
        if (c == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
            // The string is followed past limit on purpose: the bracket at limit may itself stand
            // inside this string, and then the object has no end before it.
            if (i >= limit) return std::string_view::npos;
        } else if (c == '}') {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<SavedReel> parseSavedReels(std::string_view line) {
    std::vector<SavedReel> reels;
    const size_t open = line.find('[');
    // The last bracket is taken because a path may contain "]", as in "take [2].wav".
    const size_t close = line.rfind(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) {
        return reels;
    }
    size_t at = open + 1;
    while (at < close && reels.size() < limits::kMaxReels) {
        const size_t brace = line.find('{', at);
        if (brace == std::string_view::npos || brace >= close) break;
        const size_t end = objectEnd(line, brace, close);
        // A broken object ends the reading, but the reels before it are still returned.
        if (end == std::string_view::npos) break;
        // Cut to this object, so a missing "startSeconds" gives 0 rather than the next reel's
        // value.
        const std::string_view object = line.substr(brace, end - brace + 1);
        SavedReel reel;
        reel.path = jsonExtractString(object, "path");
        reel.startSeconds = jsonExtractNumber(object, "startSeconds", 0.0);
        reel.durationSeconds = jsonExtractNumber(object, "durationSeconds", 0.0);
        if (!reel.path.empty()) reels.push_back(std::move(reel));
        at = end + 1;
    }
    return reels;
}

void appendFixed(std::string& out, double value, int decimals) {
    // The largest double has 309 digits before the point; with sign and point that leaves room for
    // 89 decimals.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.append(buffer, result.ptr);
}

void appendGeneral(std::string& out, double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    // to_chars writes no terminating zero, so the end comes from result.ptr.
    out.append(buffer, result.ptr);
}

}  // namespace quorvelle
