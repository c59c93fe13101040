#pragma once

// How the application shows a name that it did not choose: a plug-in instance's track, as its
// host or the plug-in's user named it, and the band names taken from it. Every view, hover hint
// and message that shows such a name shows this form, and the accessibility tree says the same.
// The name itself is kept and sent on as it came.
//
// The shown form:
// - holds no direction mark, embedding, override or isolate of the name's own; within a text it
//   is isolated (first-strong isolate ... pop directional isolate) when it holds right-to-left
//   characters, so that nothing of it reorders the text around it;
// - holds no control character, line or paragraph separator or invisible format character: the
//   ones that break lines (line feed, carriage return, tabulation, next line, the separators) read
//   as a space, the others as nothing;
// - is kShownNamePlaceholder when nothing visible is left (a name of blanks, joiners or controls);
// - is at most kShownNameMaxCharacters code points long: a longer name keeps its first grapheme
//   clusters and ends with "…".
// Thread: any.

#include <QString>

#include <string>
#include <string_view>

namespace qv {

inline constexpr qsizetype kShownNameMaxCharacters = 64;
inline constexpr char kShownNamePlaceholder[] = "(no visible name)";

// Where the name is shown: within a text (a caption, a message), or alone in a label or a field
// of its own, where there is nothing around it to reorder and a user may edit what it shows.
enum class NamePlace { withinText, alone };

// The shown form of a UTF-8 name (a malformed byte reads as U+FFFD).
QString shownName(std::string_view utf8, NamePlace place = NamePlace::withinText);

// The same within a text, in UTF-8, for the texts that the model composes.
std::string shownNameText(std::string_view utf8);

}  // namespace qv
