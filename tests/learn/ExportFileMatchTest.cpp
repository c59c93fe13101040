// Which file of a mix export belongs to which source.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/learn/ExportFileMatch.h"

namespace qv {
namespace {

// Runs pairs of file and source lists through matchExportFiles, with "bounce" as the third
// argument, and compares the whole answer. A match gives one file for each source, in the order of
// the sources and not of the files. The answer is nullopt when a source is left without a file or
// two files claim it.
TEST(ExportFileMatch, Table) {
    using Files = std::vector<std::string>;
    struct Case {
        const char* name;
        Files files;
        Files sources;
        // An empty list is a success with nothing to match; nullopt means no match.
        std::optional<Files> expected;
    };
    // "mix FX 2 print.wav" contains both "FX" and "FX 2" and goes to the longer; alone, it leaves
    // "FX" without a file.
    const Case cases[] = {
        {"named after each source", {"bounce_FX 2.wav", "bounce_FX.wav"}, {"FX", "FX 2"},
         Files{"bounce_FX.wav", "bounce_FX 2.wav"}},
        {"the source alone", {"FX 2.WAV", "FX.wav"}, {"FX", "FX 2"}, Files{"FX.wav", "FX 2.WAV"}},
        {"the longest contained source", {"mix FX 2 print.wav", "mix FX print.wav"},
         {"FX", "FX 2"}, Files{"mix FX print.wav", "mix FX 2 print.wav"}},
        {"one file for two sources", {"mix FX 2 print.wav"}, {"FX", "FX 2"}, std::nullopt},
        {"two files claim one source", {"a_Dialog.wav", "b_Dialog.wav"}, {"Dialog"},
         std::nullopt},
        {"an exact name beats a containing one", {"Dialog old.wav", "bounce_Dialog.wav"},
         {"Dialog"}, Files{"bounce_Dialog.wav"}},
        {"one source, any file", {"whatever.wav", "other.wav"}, {"Dialog"},
         Files{"whatever.wav"}},
        {"one source, no file", {}, {"Dialog"}, std::nullopt},
        {"two sources, neither named", {"print.wav"}, {"Dialog", "FX"}, std::nullopt},
        {"matching is case-sensitive", {"bounce_fx.wav", "bounce_Dialog.wav"}, {"Dialog", "FX"},
         std::nullopt},
        {"no sources", {"bounce.wav"}, {}, Files{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchExportFiles(c.files, c.sources, "bounce"), c.expected) << c.name;
}

}  // namespace
}  // namespace qv
