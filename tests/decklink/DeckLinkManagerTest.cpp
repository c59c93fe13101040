// The card manager and its frame provider on a stepped simulated card, with virtual time: the
// teardown queue runs when the clock advances, main-thread hops when the test lets them.

#include "app/decklink/DeckLinkManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/decklink/CardModeChoice.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"
#include "engine/base/VirtualClock.h"
#include "tests/decklink/CardTestSupport.h"
#include "tests/decklink/StampingRouter.h"

namespace qv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A main thread whose tasks wait until the test runs them, so a test can put a stop between
// the queue's opening and its hop back to the main thread.
class HeldMainExecutor final : public MainExecutor {
public:
    // The clock is kept by reference and must outlive the executor.
    explicit HeldMainExecutor(VirtualClock& clock) : clock_(clock) {}
    void post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
    // The delay is ignored: the task waits in the same list as the posted ones, and the empty
    // handle returned is not tied to it.
    TaskHandle postAfter(int64_t, std::function<void()> task) override {
        post(std::move(task));
        return {};
    }
    int64_t now() const override { return clock_.nowNs(); }
    // Answers true for any caller, since the tests drive both the queue and the main-thread tasks
    // from their own thread.
    bool isMainThread() const override { return true; }

    bool runPosted() {
        // The list is swapped out before it runs, so a task may post another without disturbing
        // the loop. The new task waits for the next call, and the return value says whether this
        // call ran anything.
        auto tasks = std::exchange(tasks_, {});
        for (auto& task : tasks) task();
        return !tasks.empty();
    }

private:
    VirtualClock& clock_;
    std::vector<std::function<void()>> tasks_;
};

// Reads the whole log from disk at each call, so it holds all lines since the last clear. A file
// that cannot be opened gives an empty string.
std::string logText() {
    std::ifstream in(ScrubDiagLog::path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The start's answer: unset until `done` ran.
struct StartAnswer {
    // A failed start also answers with no description, so this flag is what separates "answered
    // none" from "not answered yet".
    bool answered = false;
    std::optional<std::string> description;
    std::function<void(std::optional<std::string>)> callback() {
        // The callback writes through this object's address, so the answer must stay alive and in
        // place until the callback has run.
        return [this](std::optional<std::string> d) {
            answered = true;
            description = std::move(d);
        };
    }
};

class DeckLinkManagerTest : public SimulatedCardTest {
protected:
    // Logging has to be on before a manager exists, because its constructor already writes the
    // discovery lines. Clearing the log keeps lines of earlier tests out of the text checks.
    void SetUp() override {
        settings_->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings_);
        ScrubDiagLog::clear();
    }
    void TearDown() override {
        // The stop only queues the closing, so the queue is settled while the manager and the
        // simulated runtime still exist. The runtime goes after that, and fresh settings come last
        // so that the logging switch does not leak into other tests. A test that has already reset
        // its manager skips this block.
        if (manager_) {
            manager_->stop();
            settle();
            manager_.reset();
        }
        SimulatedCardTest::TearDown();
        EngineSettings::install(std::make_shared<InMemorySettings>());
    }

    // Call this after installing the runtime, since the manager looks for a card while it is being
    // constructed.
    DeckLinkManager& makeManager() {
        manager_ = std::make_unique<DeckLinkManager>(main_, scheduler_, clock_);
        return *manager_;
    }
    // Runs queue tasks and main-thread hops until nothing is left.
    void settle() {
        // A queue task may post a hop and a hop may queue more work, so the two alternate until a
        // round finds no hop to run. Virtual time does not advance here.
        do {
            clock_.runDue();
        } while (main_.runPosted());
    }
    // Starts and runs everything to the end before returning, so the callback no longer needs the
    // local answer once it is handed back. Tests that need a stop or a second start in between
    // call the manager directly.
    StartAnswer start(const std::shared_ptr<StampingRouter>& router, float fps, int64_t width,
                      int64_t height, double offsetMs = 0.0) {
        StartAnswer answer;
        manager_->start(router, fps, width, height, offsetMs, answer.callback());
        // An answer given inside the call itself would break callers that count on it arriving
        // later, even for a start that is bound to fail.
        EXPECT_FALSE(answer.answered) << "start answers later, on the main thread";
        settle();
        return answer;
    }

    // The clock is declared first because the executor and the scheduler are built on it, and
    // members are destroyed in reverse order.
    VirtualClock clock_;
    HeldMainExecutor main_{clock_};
    ManualScheduler scheduler_{clock_};
    std::shared_ptr<InMemorySettings> settings_ = std::make_shared<InMemorySettings>();
    std::unique_ptr<DeckLinkManager> manager_;
    std::shared_ptr<StampingRouter> router_ = std::make_shared<StampingRouter>();
};

TEST(CardModeChoice, RateWindowsAndFamilies) {
    struct Case {
        float fps;
        int64_t width, height;
        DLDisplayMode mode;
        const char* description;
    };
    // Either dimension can select the 2160p family: 3840×1600 does so by width and 2000×2160 by
    // height, while 1280×720 goes out as 1080p. Rates outside the known windows, such as 26, 48,
    // 61 or NaN, fall back to 25p in the same family. The window edges show at 23.5, which still
    // gives 23.98, and at 24.5, which already gives 25.
    const Case cases[] = {
        {23.976f, 1920, 1080, DLMode1080p2398, "1920×1080 · 24p"},
        {24.0f, 1920, 1080, DLMode1080p24, "1920×1080 · 24p"},
        {25.0f, 1280, 720, DLMode1080p25, "1920×1080 · 25p"},
        {29.97f, 3840, 2160, DLMode2160p2997, "3840×2160 · 30p"},
        {30.0f, 3840, 1600, DLMode2160p30, "3840×2160 · 30p"},
        {30.0f, 2000, 2160, DLMode2160p30, "3840×2160 · 30p"},
        {50.0f, 1280, 720, DLMode1080p50, "1920×1080 · 50p"},
        {59.94f, 1920, 1080, DLMode1080p5994, "1920×1080 · 60p"},
        {60.0f, 1920, 1080, DLMode1080p60, "1920×1080 · 60p"},
        {26.0f, 1920, 1080, DLMode1080p25, "1920×1080 · 26p"},
        {48.0f, 1920, 1080, DLMode1080p25, "1920×1080 · 48p"},
        {61.0f, 3840, 2160, DLMode2160p25, "3840×2160 · 61p"},
        {23.5f, 1920, 1080, DLMode1080p2398, "1920×1080 · 24p"},
        {24.5f, 1920, 1080, DLMode1080p25, "1920×1080 · 25p"},
        {std::nanf(""), 1920, 1080, DLMode1080p25, "1920×1080 · 0p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        DLDisplayMode mode = cardModeForFrameRate(c.fps, c.width, c.height);
        EXPECT_EQ(mode, c.mode);
        // The size comes from the mode but the rate from the source, rounded: 26 fps on the
        // 1080p25 mode reads "26p", 29.97 reads "30p" and NaN reads "0p".
        EXPECT_EQ(cardModeDescription(mode, c.fps), c.description);
    }
    EXPECT_EQ(cardModeDescription(DLMode720p60, 60.0f), "1280×720 · 60p");
    // A mode value outside the known ones is described with the 1920×1080 size.
    EXPECT_EQ(cardModeDescription(DLDisplayMode(40), 25.0f), "1920×1080 · 25p");
}

TEST_F(DeckLinkManagerTest, DiscoveryLogsWhatItFound) {
    struct Case {
        const char* name;
        // An empty list differs from no list: with a runtime and no cards the log says that none
        // was found, without a runtime the device count is -1. Both leave the manager without a
        // device.
        std::optional<std::vector<card::SimulatedDeviceSpec>> devices;  // nothing: no runtime
        bool hasDevice;
        const char* line;
    };
    card::SimulatedDeviceSpec unnamed = smallDevice();
    unnamed.modelName = std::nullopt;
    const Case cases[] = {
        {"no runtime", std::nullopt, false,
         "CARTE : framework Desktop Video absent (dl_device_count = -1) — sortie carte "
         "indisponible, l'aperçu et le pop-out fonctionnent"},
        {"no card", std::vector<card::SimulatedDeviceSpec>{}, false,
         "CARTE : Desktop Video présent, aucune carte de sortie détectée"},
        {"two cards", std::vector{smallDevice(), smallDevice()}, true,
         "CARTE détectée : Simulated Card 4K (2 périphériques de sortie)"},
        {"unreadable name", std::vector{unnamed}, true,
         "CARTE détectée : modèle illisible (1 périphérique de sortie)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed because the cases share one log file, and a line left by an earlier case could
        // satisfy or spoil a later check.
        ScrubDiagLog::clear();
        if (c.devices) {
            install(*c.devices);
        } else {
            installCardRuntime(nullptr);
        }
        // Discovery runs in the constructor, so the runtime of the case has to be in place before
        // this line.
        DeckLinkManager manager(main_, scheduler_, clock_);
        EXPECT_EQ(manager.hasDevice(), c.hasDevice);
        EXPECT_THAT(logText(), HasSubstr(c.line));
        if (c.hasDevice) {
            EXPECT_THAT(logText(), HasSubstr("CARTE capacités :\n  Preroll MINIMUM exige par la "
                                             "carte : 3 frame(s)\n"));
            EXPECT_THAT(logText(), HasSubstr("CARTE modes de sortie acceptés :\nMode          "));
        } else {
            EXPECT_THAT(logText(), Not(HasSubstr("capacités")));
        }
    }
}

// With no card there is nothing to restrict the choice of output, so every question about limits
// gets the permissive answer: 2160p50 is supported and the long edge is 3840. A start still
// answers, with none, and the router never hears of a card.
TEST_F(DeckLinkManagerTest, WithoutACardNothingStartsAndNothingIsLimited) {
    installCardRuntime(nullptr);
    makeManager();
    StartAnswer answer = start(router_, 25.0f, 1920, 1080);
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.description, std::nullopt);
    EXPECT_TRUE(manager_->supportsOutput(50.0f, 3840, 2160));
    EXPECT_EQ(manager_->cardMaxLongEdge(), 3840);
    EXPECT_EQ(manager_->pollHealth(), std::nullopt);
    EXPECT_TRUE(router_->cardActivity().empty());
}

TEST_F(DeckLinkManagerTest, StartOpensTheModeOfTheReelAndInstallsTheProvider) {
    install({smallDevice(3)});
    makeManager();
    // The offset is given in milliseconds and reaches the renderer in seconds, so 12.5 must arrive
    // as 0.0125 below.
    StartAnswer answer = start(router_, 25.0f, 1920, 1080, 12.5);
    ASSERT_TRUE(answer.answered);
    EXPECT_EQ(answer.description, "1920×1080 · 25p");
    EXPECT_EQ(card().enabledMode(), card::fourCC("Hp25"));
    EXPECT_EQ(router_->cardActivity(), std::vector<bool>{true});
    EXPECT_THAT(logText(), HasSubstr("CARTE Simulated Card 4K | mode négocié = 1920x1080 · 25p | "
                                     "source 1920x1080 | repli utilisé = non | préroll actif = 3 "
                                     "frame(s)"));
    EXPECT_EQ(manager_->pollHealth(), (CardHealth{true, 0}));

    // Until the card has measured its lead the provider asks one frame ahead.
    card().setStreamTime(1000);
    card().completeNext();
    auto renders = router_->renders();
    // Exactly one render after one completion shows that the preroll frames did not come from the
    // router.
    ASSERT_EQ(renders.size(), 1u);
    // One frame at 25 fps lasts 1000 / 25000 s, which is 40,000,000 ns.
    EXPECT_EQ(renders[0].leadNs, 40'000'000u);
    EXPECT_EQ(renders[0].hostNs, uint64_t(clock_.nowNs()));
    EXPECT_EQ(renders[0].offsetSeconds, 0.0125);
    EXPECT_EQ(renders[0].width, 1920);
    EXPECT_EQ(renders[0].rowBytes, 1920 * 4);
    EXPECT_EQ(stampOf(firstRow(*card().scheduled().back().frame)), 1u);
    // Then the measured lead (two frames with a pool of three) times the frame time.
    for (int i = 1; i < 26; ++i) {
        // The stream clock moves by 1000 units, one frame on the 25000 scale, before each
        // completion. With the one above, that makes 26 completions up to stream time 26000.
        card().setStreamTime((i + 1) * 1000);
        card().completeNext();
    }
    // Two frames of 40 ms make 80,000,000 ns.
    EXPECT_EQ(router_->renders().back().leadNs, 80'000'000u);
}

TEST_F(DeckLinkManagerTest, UltraHdSourceFallsBackTo1080pOnACardWithout2160p) {
    card::SimulatedDeviceSpec hdOnly = smallDevice(2);
    hdOnly.output.modes = {smallMode("Hp25"), smallMode("Hp29")};
    install({hdOnly});
    makeManager();
    // The limits follow the modes the card really has. A 3840×2160 source at 25 fps counts as
    // supported because 1080p25 can carry it, but 50 fps is refused since no size offers that
    // rate. A rate of 0 is not refused here, although a start with it opens nothing.
    EXPECT_EQ(manager_->cardMaxLongEdge(), 1920);
    EXPECT_TRUE(manager_->supportsOutput(25.0f, 3840, 2160));
    EXPECT_FALSE(manager_->supportsOutput(50.0f, 1920, 1080));
    EXPECT_TRUE(manager_->supportsOutput(0.0f, 1920, 1080));

    StartAnswer answer = start(router_, 25.0f, 3840, 2160);
    // The answer names the mode actually opened, not the size of the source, and the log marks the
    // fallback with OUI.
    EXPECT_EQ(answer.description, "1920×1080 · 25p");
    EXPECT_EQ(card().enabledMode(), card::fourCC("Hp25"));
    EXPECT_THAT(logText(), HasSubstr("| source 3840x2160 | repli utilisé = OUI | préroll actif = "
                                     "2 frame(s)"));
}

TEST_F(DeckLinkManagerTest, RefusedOpeningLogsTheModesTriedAndTheCardsReason) {
    install({smallDevice(2)});
    makeManager();
    // The refusal applies to opening, not to discovery, so the manager still knows the card and
    // tries its modes in turn.
    card().setRefuseEnable(true);
    StartAnswer uhd = start(router_, 25.0f, 3840, 2160);
    EXPECT_TRUE(uhd.answered);
    EXPECT_EQ(uhd.description, std::nullopt);
    // A 2160p source is tried at its own size and then at 1080p, and the line lists both before
    // the reason given by the card layer.
    EXPECT_THAT(logText(), HasSubstr("CARTE start ÉCHEC | Simulated Card 4K | source 3840x2160 @ "
                                     "25p | modes tentés 3840×2160 · 25p puis 1920×1080 · 25p | "
                                     "EnableVideoOutput a echoue (sortie deja ouverte par une "
                                     "autre app ?)"));
    // A 1080p source has one mode to try.
    StartAnswer hd = start(router_, 25.0f, 1920, 1080);
    EXPECT_THAT(logText(), HasSubstr("| modes tentés 1920×1080 · 25p | EnableVideoOutput"));
    // The log still holds the line of the first attempt, so this looks for "puis" directly after
    // 1080p as the first mode, which the earlier line does not contain.
    EXPECT_THAT(logText(), Not(HasSubstr("modes tentés 1920×1080 · 25p puis")));
    // The router is told of a card only once an output is installed, so refused openings leave no
    // trace there.
    EXPECT_TRUE(router_->cardActivity().empty());

    // A rate of 0 answers none without a line.
    ScrubDiagLog::clear();
    StartAnswer zero = start(router_, 0.0f, 1920, 1080);
    EXPECT_TRUE(zero.answered);
    EXPECT_EQ(zero.description, std::nullopt);
    EXPECT_EQ(logText(), "");
}

TEST_F(DeckLinkManagerTest, StopDuringTheOpeningClosesItWhereverItIsCaught) {
    install({smallDevice(2)});
    makeManager();
    // Caught on the queue, right after the opening.
    StartAnswer early;
    manager_->start(router_, 25.0f, 1920, 1080, 0.0, early.callback());
    // The stop comes before the queue has run at all. The queue then finds the start outdated,
    // closes what it opened and still answers with none.
    manager_->stop();
    settle();
    EXPECT_TRUE(early.answered);
    EXPECT_EQ(early.description, std::nullopt);
    EXPECT_FALSE(card().isEnabled());
    EXPECT_THAT(logText(), HasSubstr("CARTE ouverture périmée pendant le démarrage, refermée sans "
                                     "installer"));

    // Caught on the main thread: the queue had finished opening when the stop came.
    StartAnswer late;
    manager_->start(router_, 25.0f, 1920, 1080, 0.0, late.callback());
    // Running only the queue opens the card and leaves the hop to the main thread waiting. The
    // stop below lands in that gap, so the hop must notice it and close the output instead of
    // installing it.
    clock_.runDue();
    EXPECT_TRUE(card().isEnabled());
    manager_->stop();
    settle();
    EXPECT_TRUE(late.answered);
    EXPECT_EQ(late.description, std::nullopt);
    EXPECT_FALSE(card().isEnabled());
    // Neither opening got as far as being installed, so the router saw no activity and there is no
    // health to report.
    EXPECT_TRUE(router_->cardActivity().empty());
    EXPECT_EQ(manager_->pollHealth(), std::nullopt);
}

TEST_F(DeckLinkManagerTest, OfTwoOverlappingStartsTheLaterOneOpensTheCard) {
    install({smallDevice(2)});
    makeManager();
    auto firstRouter = std::make_shared<StampingRouter>();
    StartAnswer first, second;
    manager_->start(firstRouter, 25.0f, 1920, 1080, 0.0, first.callback());
    // There is no settling between the two calls, so the second start overtakes the first while it
    // is still queued. The first must answer none and must not touch its router, or two providers
    // would compete for one card.
    manager_->start(router_, 29.97f, 1920, 1080, 0.0, second.callback());
    settle();
    EXPECT_EQ(first.description, std::nullopt);
    EXPECT_EQ(second.description, "1920×1080 · 30p");
    EXPECT_EQ(card().enabledMode(), card::fourCC("Hp29"));
    EXPECT_TRUE(firstRouter->cardActivity().empty());
    EXPECT_EQ(router_->cardActivity(), std::vector<bool>{true});
    EXPECT_EQ(manager_->pollHealth(), (CardHealth{true, 0}));
}

TEST_F(DeckLinkManagerTest, ANewStartClosesThePreviousOutputFirst) {
    install({smallDevice(2)});
    makeManager();
    auto firstRouter = std::make_shared<StampingRouter>();
    ASSERT_EQ(start(firstRouter, 25.0f, 1920, 1080).description, "1920×1080 · 25p");
    ASSERT_EQ(start(router_, 29.97f, 1920, 1080).description, "1920×1080 · 30p");
    // The first router hears true at its own start and false when the second start takes over.
    EXPECT_EQ(firstRouter->cardActivity(), (std::vector<bool>{true, false}));
    EXPECT_EQ(card().enabledMode(), card::fourCC("Hp29"));
    EXPECT_THAT(logText(), HasSubstr("CARTE démontage Simulated Card 4K : dl_output_stop lancé sur "
                                     "la file dédiée…"));
    // The duration is measured on the virtual clock, which stands still while settling, hence 0
    // ms.
    EXPECT_THAT(logText(), HasSubstr("CARTE démontage Simulated Card 4K : terminé en 0 ms"));
    // The first output's provider is gone with it.
    card().completeNext();
    EXPECT_TRUE(firstRouter->renders().empty());
    EXPECT_EQ(router_->renders().size(), 1u);
}

TEST_F(DeckLinkManagerTest, FailedRenderSendsTheHeldFrameOrLeavesThePoolFrame) {
    install({smallDevice(2)});
    makeManager();
    ASSERT_TRUE(start(router_, 25.0f, 1920, 1080).description);
    // Frames alternate between the two pool frames.
    router_->queueAnswers({false, true, false, true, true});
    // Five answers are queued and each completion uses up one. This one is false, and as no frame
    // was rendered yet there is nothing to repeat.
    card().completeNext();  // fails with nothing held: keeps the test pattern of slot 0
    auto row = firstRow(*card().scheduled().back().frame);
    EXPECT_EQ(row[0], 255) << "slot 0's pattern starts with the bar";
    card().completeNext();  // renders stamp 1
    EXPECT_EQ(stampOf(firstRow(*card().scheduled().back().frame)), 1u);
    // This completion returns to slot 0, which still contains the test pattern. Reading stamp 1
    // there proves that the held frame was copied in, since the slot's own content would show the
    // bar.
    card().completeNext();  // fails: the held stamp 1 goes out again
    EXPECT_EQ(stampOf(firstRow(*card().scheduled().back().frame)), 1u);

    // The fill statistics of one second: 4 fills, 1 held, 1 empty.
    clock_.advance(kNsPerSecond);
    // The line is written by the first fill after a full second and includes that fill: three
    // before the advance plus this one make 4. The third was the held one and the first the empty
    // one.
    card().completeNext();
    EXPECT_THAT(logText(), HasSubstr("CARTE fills=4/s dont RETENUES=1 À VIDE=1 (à vide = frame du "
                                     "pool périmée, non retenable)"));
    clock_.advance(kNsPerSecond);
    card().completeNext();
    // The counts restart after each line, so the next one covers a single fill, and a second
    // without failures gets the short form.
    EXPECT_THAT(logText(), HasSubstr("CARTE fills=1/s, tous rendus"));
}

TEST_F(DeckLinkManagerTest, FreezeAndResumeWithTheResumeTraceInTheLog) {
    install({smallDevice(2)});
    makeManager();
    // Freezing and resuming before a start must be harmless, as stops can occur with no card
    // output open.
    manager_->freezeForStop();  // no output: nothing
    manager_->resumeIfFrozen();
    EXPECT_FALSE(manager_->isCardFrozen());
    ASSERT_TRUE(start(router_, 25.0f, 1920, 1080).description);

    manager_->freezeForStop();
    EXPECT_TRUE(manager_->isCardFrozen());
    EXPECT_EQ(card().speed(), 0.0);
    manager_->resumeIfFrozen();
    EXPECT_FALSE(manager_->isCardFrozen());
    EXPECT_EQ(card().speed(), 1.0);
    // The elapsed time is read from the virtual clock, so it is exactly 0.0 ms.
    EXPECT_THAT(logText(), HasSubstr("DÉGEL carte : purge + re-préroll en 0.0 ms"));

    // Right after the resume the trace has no frames, so a poll writes nothing yet. Once eight
    // frames have completed, the next poll writes the trace.
    manager_->pollHealth();
    EXPECT_THAT(logText(), Not(HasSubstr("trace de reprise")));
    for (int i = 0; i < 8; ++i) {
        card().setStreamTime((i + 1) * 1000);
        card().completeNext();
    }
    manager_->pollHealth();
    // The aimed time is one frame of 1000 units past the stream clock: 1000 aims at 2000, and the
    // eighth frame at 8000 aims at 9000.
    EXPECT_THAT(logText(),
                HasSubstr("CARTE trace de reprise (8 premières frames après un dégel) :\n"
                          "    #1 a l'heure    | horloge=1000 | prochaine visee=2000 | "
                          "vitesse=1.0\n"));
    EXPECT_THAT(logText(), HasSubstr("    #8 a l'heure    | horloge=8000 | prochaine visee=9000"));
    // A second resume has nothing to do.
    manager_->resumeIfFrozen();
    const std::string log = logText();
    // The first and last occurrence are the same, so the line was written once and the second
    // resume added none.
    EXPECT_EQ(log.find("DÉGEL carte"), log.rfind("DÉGEL carte"));
}

TEST_F(DeckLinkManagerTest, RefusedFreezeAndResumeAreLogged) {
    card::SimulatedDeviceSpec noIdleHold = smallDevice(2);
    // Freezing relies on the card repeating its last picture while idle. A card that refuses this
    // setting must keep playing at speed 1, and the resume that follows finds nothing frozen.
    noIdleHold.refusedConfigWrites = {card::kConfigIdleOperation};
    install({noIdleHold, smallDevice(2)});
    makeManager();
    ASSERT_TRUE(start(router_, 25.0f, 1920, 1080).description);
    manager_->freezeForStop();
    EXPECT_FALSE(manager_->isCardFrozen());
    EXPECT_EQ(card().speed(), 1.0);
    EXPECT_THAT(logText(), HasSubstr("DeckLink gel au stop refusé : gel refuse : cette carte ne "
                                     "sait pas tenir sa derniere image au repos"));
    manager_->resumeIfFrozen();
    EXPECT_THAT(logText(), Not(HasSubstr("DÉGEL")));
}

TEST_F(DeckLinkManagerTest, RefusedResumeIsLoggedAndNotRetried) {
    install({smallDevice(2)});
    makeManager();
    ASSERT_TRUE(start(router_, 25.0f, 1920, 1080).description);
    manager_->freezeForStop();
    // Set only after the freeze, so the refusal hits the restart and not the first start.
    card().setRefuseStart(true);
    manager_->resumeIfFrozen();
    // The frozen state ends even though the restart failed, so a later resume does not try again.
    // The poll below then shows that playback is not running.
    EXPECT_FALSE(manager_->isCardFrozen());
    EXPECT_THAT(
        logText(),
        HasSubstr("DeckLink dégel refusé : StartScheduledPlayback a echoue apres la purge"));
    EXPECT_EQ(manager_->pollHealth(), (CardHealth{false, 0}));
}

TEST_F(DeckLinkManagerTest, CounterLogShowsOnlyMovesSinceTheLastPoll) {
    install({smallDevice(3)});
    makeManager();
    ASSERT_TRUE(start(router_, 25.0f, 1920, 1080).description);
    // Rereads the log and picks out the counter lines, so the sizes checked below are totals for
    // the whole test, not new lines per poll.
    auto counterLines = [] {
        std::vector<std::string> lines;
        std::istringstream text(logText());
        for (std::string line; std::getline(text, line);) {
            if (line.find("CARTE compteurs frame") != std::string::npos) lines.push_back(line);
        }
        return lines;
    };
    // This late frame becomes part of the baseline. It appears later in the total (tot 2) but not
    // in the difference (+1).
    card().completeNext(card::kFrameDisplayedLate);
    manager_->pollHealth();  // first poll: baseline only
    manager_->pollHealth();  // nothing moved
    card().completeNext(card::kFrameFlushed);
    manager_->pollHealth();  // a flushed frame alone is not logged
    EXPECT_TRUE(counterLines().empty());

    card().completeNext(card::kFrameDisplayedLate);
    card().completeNext(card::kFrameDropped);
    // The fault covers one completion, so one buffer access fails. That frame is also reported as
    // dropped, which makes two drops but a single failed access.
    card().setBufferFault(card::BufferFault::noBuffer);
    card().completeNext(card::kFrameDropped);
    card().setBufferFault(card::BufferFault::none);
    manager_->pollHealth();
    ASSERT_EQ(counterLines().size(), 1u);
    EXPECT_THAT(counterLines()[0],
                HasSubstr("CARTE compteurs frame : +1 en retard (tot 2) | +2 droppées (tot 2) | "
                          "+1 accès buffer ratés (tot 1) | flushed tot 1"));
    EXPECT_THAT(counterLines()[0], Not(HasSubstr("RECALAGE")));

    // Twenty-five late frames take the total from 2 to 27, and this long run makes the output skip
    // one slot of its time grid to win back its lead. The two late frames before were not enough,
    // so the first line has no RECALAGE part.
    for (int i = 0; i < 25; ++i) card().completeNext(card::kFrameDisplayedLate);
    manager_->pollHealth();
    ASSERT_EQ(counterLines().size(), 2u);
    EXPECT_THAT(counterLines()[1],
                HasSubstr("+25 en retard (tot 27) | +0 droppées (tot 2) | +0 accès buffer ratés "
                          "(tot 1) | flushed tot 1 | RECALAGE : +1 case(s) de grille sautée(s) "
                          "pour rendre l'avance (tot 1)"));

    // A new output starts its counters from zero: no line at its first poll.
    ASSERT_TRUE(start(router_, 25.0f, 1920, 1080).description);
    card().completeNext(card::kFrameDisplayedLate);
    manager_->pollHealth();
    // The new output has a late total of 1. Comparing that with the previous output's 27 would log
    // a meaningless move, so the baseline must start again with the output.
    EXPECT_EQ(counterLines().size(), 2u);
}

TEST_F(DeckLinkManagerTest, DestroyingTheManagerClosesTheCard) {
    install({smallDevice(2)});
    makeManager();
    ASSERT_TRUE(start(router_, 25.0f, 1920, 1080).description);
    manager_->stop();
    settle();
    EXPECT_FALSE(card().isEnabled());
    // Closing must also release the frames, not just disable the output.
    EXPECT_EQ(card().liveFrameCount(), 0);
    EXPECT_EQ(router_->cardActivity(), (std::vector<bool>{true, false}));

    // A start whose hop comes back after the manager is gone closes its output there.
    StartAnswer orphan;
    manager_->start(router_, 25.0f, 1920, 1080, 0.0, orphan.callback());
    // Runs the queue alone, so the card is open and its hop is still waiting when the manager is
    // destroyed.
    clock_.runDue();
    ASSERT_TRUE(card().isEnabled());
    manager_.reset();
    // Only the waiting hop runs here, with no further pass of the queue, so the hop itself has to
    // close the output. It must do so without the manager, and it still answers its caller with
    // none.
    main_.runPosted();
    EXPECT_TRUE(orphan.answered);
    EXPECT_EQ(orphan.description, std::nullopt);
    EXPECT_FALSE(card().isEnabled());
}

}  // namespace
}  // namespace qv::test
