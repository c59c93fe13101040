/*
 * Checks the session header from its parts to the finished log line. The text functions turn raw
 * facts into wording, the line function joins the six texts, and the logging function gathers the
 * facts through callbacks and writes the line. The fixture replaces those callbacks with
 * recorders, which shows both what was written and whether a source was consulted at all. A last
 * test runs the real machine sources.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/shell/SessionHeader.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/EngineSettings.h"

namespace qv {
namespace {

// The copy comes from malloc and is handed to the caller, as the card name callbacks return a
// plain char pointer. The extra byte holds the terminating zero that strcpy writes.
char* copyOf(const char* text) {
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
}

// The card count carries three meanings: -1 is no driver, 0 a driver without a card, and a
// positive number the cards found. With two cards and a null name the count is still shown, after
// a text that says the model could not be read.
TEST(SessionHeader, ReplacementTexts) {
    const auto named = [](int32_t) { return copyOf("UltraStudio 4K Mini"); };
    const auto unnamed = [](int32_t) { return static_cast<char*>(nullptr); };
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"no card driver", cardText(-1, named), "framework Desktop Video absent"},
        {"driver without a card", cardText(0, named), "présent, aucune carte de sortie"},
        {"first card named", cardText(1, named), "UltraStudio 4K Mini (1 périph.)"},
        {"two cards, first unnamed", cardText(2, unnamed), "modèle illisible (2 périph.)"},
        {"no GL", gpuText(""), "OpenGL ES indisponible"},
        {"GL renderer", gpuText("llvmpipe (LLVM 15.0.6, 256 bits)"),
         "llvmpipe (LLVM 15.0.6, 256 bits)"},
        {"no version", appVersionText(""), "?"},
        {"version", appVersionText("1.0.0"), "1.0.0"},
        {"no DAW", proToolsText(std::nullopt), "non détecté"},
        {"DAW version", proToolsText("2024.10"), "2024.10"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(SessionHeader, LineForm) {
    const SessionHeaderFacts facts{"?",
                                   "2026-12-13 16:03:23 +0000",
                                   "Debian GNU/Linux 12 (bookworm)",
                                   "OpenGL ES indisponible",
                                   "framework Desktop Video absent",
                                   "non détecté"};
    // The labels and the word Linux are added by the line function; the six facts appear unchanged
    // and in the order of the struct.
    EXPECT_EQ(
        sessionHeaderLine(facts),
        "──── SESSION Quorvelle Pro ? | 2026-12-13 16:03:23 +0000 | Linux Debian GNU/Linux 12 "
        "(bookworm) | GPU OpenGL ES indisponible | DeckLink : framework Desktop Video absent "
        "| Pro Tools non détecté ────");
}

class SessionHeaderLogTest : public testing::Test {
protected:
    void SetUp() override {
        settings_ = std::make_shared<InMemorySettings>();
        // The settings must be installed before a header is logged, since the logging switch is
        // looked up there. The test keeps its own pointer to the same object to flip the switch
        // later.
        EngineSettings::install(settings_);
        sources_.appVersion = [this] { return asked("version", "1.0.0"); };
        sources_.date = [this] { return asked("date", "2026-12-13 16:03:23 +0000"); };
        sources_.system = [this] { return asked("system", "Debian GNU/Linux 12 (bookworm)"); };
        sources_.gpuRenderer = [this] { return asked("gpu", ""); };
        // Two cards are reported so that the name callback has a reason to be called.
        sources_.cardCount = [this] {
            asked("card", "");
            return 2;
        };
        sources_.cardName = [this](int32_t) {
            asked("card name", "");
            return copyOf("DeckLink Mini Monitor");
        };
        sources_.proToolsVersion = [this] {
            asked("pro tools", "");
            return std::optional<std::string>();
        };
    }
    // Records the question, then hands back the prepared answer; an empty asked_ therefore proves
    // that no source was called.
    std::string asked(const std::string& what, const std::string& answer) {
        asked_ += what + ";";
        return answer;
    }

    std::shared_ptr<InMemorySettings> settings_;
    SessionHeaderSources sources_;
    std::string asked_;
};

TEST_F(SessionHeaderLogTest, WithLoggingOffNothingIsAskedOrWritten) {
    logSessionHeader(sources_);
    EXPECT_EQ(asked_, "");
    std::ifstream in(ScrubDiagLog::path());
    EXPECT_FALSE(in.good());
}

TEST_F(SessionHeaderLogTest, WithLoggingOnTheLineEndsTheEngineLog) {
    settings_->set(kDiagnosticLoggingEnabledKey, true);
    logSessionHeader(sources_);
    std::ifstream in(ScrubDiagLog::path());
    std::stringstream text;
    text << in.rdbuf();
    // Just the end of the log is compared, so whatever stands before the line's leading space is
    // left open.
    EXPECT_TRUE(text.str().ends_with(
        " ──── SESSION Quorvelle Pro 1.0.0 | 2026-12-13 16:03:23 +0000 | Linux Debian GNU/Linux "
        "12 (bookworm) | GPU OpenGL ES indisponible | DeckLink : DeckLink Mini Monitor "
        "(2 périph.) | Pro Tools non détecté ────\n"))
        << text.str();
    EXPECT_NE(asked_.find("card name"), std::string::npos);
    // The fixture does not uninstall the settings object, so the switch is turned off again here.
    settings_->set(kDiagnosticLoggingEnabledKey, false);
}

TEST(SessionHeader, SystemSourcesNameThisMachine) {
    const auto sources = SessionHeaderSources::machine();
    EXPECT_EQ(sources.appVersion(), QV_PROJECT_VERSION);
    EXPECT_FALSE(sources.system().empty());
    EXPECT_EQ(sources.proToolsVersion(), std::nullopt);
    // Linux has no card driver unless one is installed: the card layer says so.
    EXPECT_EQ(cardText(sources.cardCount(), sources.cardName), "framework Desktop Video absent");
}

}  // namespace
}  // namespace qv
