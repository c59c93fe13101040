// The footer's card health poll through the real card manager on a simulated card, on virtual
// time: a running output reads "Genlock locked", and the card's trace of the frames after a
// resume is taken into the log only while diagnostic logging is on.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/decklink/DeckLinkManager.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/console/FooterPresenter.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"
#include "engine/base/VirtualClock.h"
#include "platform/midi/SimulatedMidiInput.h"
#include "tests/decklink/CardTestSupport.h"
#include "tests/decklink/StampingRouter.h"

namespace qv {
namespace {

std::string logText() {
    std::ifstream in(ScrubDiagLog::path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FooterCardPollTest : public test::SimulatedCardTest {
protected:
    void SetUp() override {
        settings->set(kDiagnosticLoggingEnabledKey, false);
        EngineSettings::install(settings);
        ScrubDiagLog::clear();
    }
    void TearDown() override {
        if (model) {
            // The output stops before the model and its manager go.
            manager->stop();
            settle();
            model.reset();
        }
        test::SimulatedCardTest::TearDown();
        EngineSettings::install(std::make_shared<InMemorySettings>());
    }
    void build() {
        WaveformViewModel::Services services{main, defaults, {}, {}};
        services.scheduler = &scheduler;
        services.makeCardOutput = [this]() -> std::unique_ptr<CardOutputPort> {
            auto made = std::make_unique<DeckLinkManager>(main, scheduler, clock);
            manager = made.get();
            return made;
        };
        services.makeMidiListener = [this](MMCListener::Callbacks callbacks) {
            return std::make_unique<MMCListener>(std::move(callbacks),
                                                 std::make_unique<SimulatedMidiInput>(), clock);
        };
        model = std::make_unique<WaveformViewModel>(std::move(services));
        settle();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) clock.runDue();
    }

    VirtualClock clock;
    ManualExecutor main{clock};
    ManualScheduler scheduler{clock};
    InMemoryUserDefaults defaults;
    std::shared_ptr<InMemorySettings> settings = std::make_shared<InMemorySettings>();
    std::unique_ptr<WaveformViewModel> model;
    DeckLinkManager* manager = nullptr;  // owned by the model
    std::shared_ptr<test::StampingRouter> router = std::make_shared<test::StampingRouter>();
};

TEST_F(FooterCardPollTest, RunningOutputReadsLockedAndTheTraceWaitsForLogging) {
    install({test::smallDevice(2)});
    build();
    bool started = false;
    manager->start(router, 25.0f, 1920, 1080, 0,
                   [&](std::optional<std::string> mode) { started = mode.has_value(); });
    settle();
    ASSERT_TRUE(started);

    ui::FooterPresenter footer(*model, nullptr);
    footer.startPolling();
    EXPECT_EQ(model->deckLinkHealth(), (CardHealth{true, 0}));
    EXPECT_EQ(footer.genlockText(), QStringLiteral("Genlock locked"));

    // A stop and a resume, then the eight frames the trace follows.
    manager->freezeForStop();
    manager->resumeIfFrozen();
    for (int i = 0; i < 8; ++i) {
        card().setStreamTime((i + 1) * 1000);
        card().completeNext();
    }
    clock.advance(1'000'000'000);
    EXPECT_EQ(logText().find("trace de reprise"), std::string::npos) << "logging is off";

    settings->set(kDiagnosticLoggingEnabledKey, true);
    clock.advance(1'000'000'000);
    EXPECT_NE(logText().find("CARTE trace de reprise (8 premières frames après un dégel) :\n"),
              std::string::npos);
    footer.stopPolling();
}

}  // namespace
}  // namespace qv
