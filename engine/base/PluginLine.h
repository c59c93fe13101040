#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv {

// The one writer of JSON lines sent to the plug-in. Members appear in the order they are added,
// with no blanks; numbers in numberText() form, samples with four decimals, strings escaped the
// way the plug-in undoes them. A non-finite number makes the whole line invalid: the caller then
// drops the line (or checks the value first and leaves the member out).
class PluginLine {
public:
    // A message: {"type":"<type>",...}
    explicit PluginLine(std::string_view type);
    // A nested object with no "type" member, for arrays of objects.
    static PluginLine object();

    PluginLine& string(std::string_view key, std::string_view value);
    PluginLine& number(std::string_view key, double value);
    PluginLine& integer(std::string_view key, int64_t value);
    PluginLine& boolean(std::string_view key, bool value);
    PluginLine& samples(std::string_view key, std::span<const float> values);
    PluginLine& objects(std::string_view key, std::span<const PluginLine> items);

    bool isValid() const { return valid_; }
    // The object text without a line feed, or nothing when the line is invalid.
    std::optional<std::string> text() const;

    // Backslash, double quote, line feed, carriage return and tab get their two-character escapes;
    // every other character below U+0020 is written \u00XX; everything else is copied unchanged.
    static std::string escape(std::string_view text);

private:
    PluginLine() = default;
    void key(std::string_view name);

    std::string body_ = "{";
    bool empty_ = true;
    bool valid_ = true;
};

}  // namespace qv
