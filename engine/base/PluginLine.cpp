/*
 * Builds one JSON object as text, appending to body_ as members are added. Each adder calls key()
 * first, which writes the separating comma and the quoted name, then appends its value and returns
 * the line for chaining. body_ stays without its closing brace until text() or objects() adds one
 * to the output, so members can still follow. A non-finite number clears valid_ for good, and
 * text() then gives nothing.
 */
#include "engine/base/PluginLine.h"

#include <cmath>

#include "engine/base/NumberText.h"

namespace qv {

PluginLine::PluginLine(std::string_view type) { string("type", type); }

PluginLine PluginLine::object() { return PluginLine(); }

void PluginLine::key(std::string_view name) {
    // The first member gets no comma: body_ goes from {"a":1 to {"a":1,"b":2 with the second.
    if (!empty_) body_ += ',';
    empty_ = false;
    body_ += '"';
    body_ += escape(name);
    body_ += "\":";
}

PluginLine& PluginLine::string(std::string_view name, std::string_view value) {
    key(name);
    body_ += '"';
    body_ += escape(value);
    body_ += '"';
    return *this;
}

PluginLine& PluginLine::number(std::string_view name, double value) {
    // The value is still appended, as nan or inf, which is not JSON; valid_ keeps that text from
    // getting out through text().
    if (!std::isfinite(value)) valid_ = false;
    key(name);
    body_ += numberText(value);
    return *this;
}

PluginLine& PluginLine::integer(std::string_view name, int64_t value) {
    key(name);
    body_ += std::to_string(value);
    return *this;
}

PluginLine& PluginLine::boolean(std::string_view name, bool value) {
    key(name);
    body_ += value ? "true" : "false";
    return *this;
}

PluginLine& PluginLine::samples(std::string_view name, std::span<const float> values) {
    key(name);
    body_ += '[';
    // Eight characters cover a sample within ±1 and its comma, as in "-0.1234,"; larger values
    // just make the string grow.
    body_.reserve(body_.size() + values.size() * 8);
    bool first = true;
    for (float v : values) {
        if (!std::isfinite(v)) valid_ = false;
        if (!first) body_ += ',';
        first = false;
        body_ += fixedText(double(v), 4);
    }
    body_ += ']';
    return *this;
}

PluginLine& PluginLine::objects(std::string_view name, std::span<const PluginLine> items) {
    key(name);
    body_ += '[';
    bool first = true;
    for (const PluginLine& item : items) {
        // One invalid item spoils the enclosing line, since its body is copied in whatever it
        // holds.
        if (!item.valid_) valid_ = false;
        if (!first) body_ += ',';
        first = false;
        body_ += item.body_;
        // Closes the item, whose body_ is stored open.
        body_ += '}';
    }
    body_ += ']';
    return *this;
}

std::optional<std::string> PluginLine::text() const {
    if (!valid_) return std::nullopt;
    return body_ + '}';
}

std::string PluginLine::escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
        // < 0x20; as unsigned they are copied unchanged.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace qv
