#pragma once

// The plug-in's whole reader and writer of JSON text values. The application writes compact
// objects, so a value is found by a plain search for the quoted key and a colon, wherever it
// stands in the line; no parser. Numbers are read in the C locale whatever the host set.
// Thread: any (pure functions).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/core/SessionData.h"

namespace quorvelle {

// Escaped for use between double quotes: \t \n \r \" \\, other bytes below 0x20 as \u00xx,
// everything else (UTF-8 sequences, 0x7F) unchanged.
std::string jsonEscape(std::string_view text);

// The unescaped string value of the key; empty when absent or unterminated. The value starts at
// the next double quote after the colon, wherever that quote stands. Always valid UTF-8 (see
// toValidUtf8), so what is stored from it can be written back to the application; it ends
// before a zero byte (escaped or not), which the saved state could not keep.
std::string jsonExtractString(std::string_view line, std::string_view key);
// The same with every zero byte kept, for a check that must refuse a text holding one rather
// than take the part before it.
std::string jsonExtractUncutString(std::string_view line, std::string_view key);

// True or false when the word stands before the value's end (next comma or closing brace),
// else the default.
bool jsonExtractBool(std::string_view line, std::string_view key, bool defaultValue);

// The number that starts at the first digit or minus sign before the value's end; the default
// when absent, unreadable or not finite.
double jsonExtractNumber(std::string_view line, std::string_view key, double defaultValue);

// The numbers of "key":[...] as 32-bit floats, up to the first value that does not convert;
// values that are not finite, or lie beyond the float range, become 0.
std::vector<float> jsonExtractFloatArray(std::string_view line, std::string_view key);

// Whether the bytes are well-formed UTF-8 (no overlong form, surrogate or value past U+10FFFF).
bool isValidUtf8(std::string_view text);
// The text with every byte that does not start a well-formed UTF-8 sequence replaced by U+FFFD.
std::string toValidUtf8(std::string_view text);

// Undoes the JSON escapes; \u escapes (with surrogate pairs) become UTF-8, lone surrogates
// U+FFFD; a malformed escape leaves its backslash in place.
std::string jsonUnescape(std::string_view raw);

// The four hexadecimal digits at pos, most significant first.
bool readHex4(std::string_view text, size_t pos, uint32_t& codeUnit);

void appendUtf8(std::string& out, uint32_t codePoint);

// The reels of a "reels_changed" line: the objects between the line's first "[" and its last
// "]", at most 512, each with a non-empty "path" ("startSeconds", "durationSeconds" 0 when absent).
std::vector<SavedReel> parseSavedReels(std::string_view line);

// Writers of the plug-in's number forms, independent of the locale.
// Exactly `decimals` digits after the point ("12.345", "-0.500").
void appendFixed(std::string& out, double value, int decimals);
// Six significant digits as printf's "%g" writes them ("0.5", "1920", "1e-05").
void appendGeneral(std::string& out, double value);

// strtod in the C locale: the value and the count of characters consumed (0 when nothing
// converted). Skips leading white space like strtod. The text must be followed by a byte
// that stops the conversion (the functions above pass null-terminated copies).
double parseDoubleC(const char* text, size_t& consumed);

}  // namespace quorvelle
