// The console's controller without a scene graph: what it is made with, the header's chip tables
// (plug-in, card), the card colour rules, the help and settings looks, the version label, the
// flag actions, the footer's playing state, the display options and the logo read once.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <cmath>
#include <memory>
#include <vector>

#include "app/ui/console/BrandLogo.h"
#include "app/ui/console/CardStatus.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/kit/AccessibilityPreferences.h"
#include "app/ui/kit/ProTheme.h"
#include "platform/display/SimulatedDisplayOptions.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

using Access = WaveformViewModelTestAccess;
using DataSource = WaveformViewModel::DataSource;
using Flag = ProConsoleController::ModelFlag;

// The controller is built from the fixture's model, visibility, display preferences and logo. It
// refers to the first three rather than copying them, so it is declared last: members are
// destroyed in reverse order, and it goes before what it refers to.
class ProConsoleControllerTest : public test::ModelFixture {
protected:
    test::AlwaysShownConsole visibility;
    display::SimulatedDisplayOptions* systemOptions = nullptr;  // owned by a11y
    std::unique_ptr<AccessibilityPreferences> a11y;
    // The finder gives a null image, so the controller reports no logo and the wordmark stands in
    // for it.
    BrandLogo noLogo{[] { return QImage(); }};
    std::unique_ptr<ProConsoleController> controller;

    void SetUp() override {
        // Must run first, because the model it makes is dereferenced when the controller is built.
        build();
        auto options = std::make_unique<display::SimulatedDisplayOptions>();
        // The raw pointer is taken before the move empties the unique_ptr. It lets a test change
        // the system's options later, and it is good only while a11y lives.
        systemOptions = options.get();
        a11y = std::make_unique<AccessibilityPreferences>(std::move(options));
        controller = std::make_unique<ProConsoleController>(*model, visibility, *a11y, noLogo);
    }

    // The clock counts nanoseconds. Rounding rather than truncating keeps a product that falls
    // just under a whole number from losing one: 1.4 and then 0.1 give 1,400,000,000 and
    // 100,000,000, together exactly 1.5 s.
    void after(double seconds) { clock.advance(std::llround(seconds * 1e9)); }
};

TEST_F(ProConsoleControllerTest, StartsAtTheInitialValues) {
    // The shared state's own initial values: ConsoleSharedStateTest.
    EXPECT_EQ(controller->sheets(), controller->state()->sheets());
    EXPECT_FALSE(controller->differentiateWithoutColor());
    // Addresses are compared, not values: the controller must hand out the very objects it was
    // given.
    EXPECT_EQ(&controller->a11y(), a11y.get());
    EXPECT_EQ(&controller->consoleVisibility(), &visibility);
}

TEST_F(ProConsoleControllerTest, ASettingsFileKeptAsideIsToldOnceWithWhereItWasKept) {
    const QString kept = QStringLiteral("/home/u/.config/Quorvelle/Quorvelle Pro.json.damaged-1");
    ConsoleSharedState& shared = *controller->state();
    // The second call comes while the first alert is still waiting, and must not queue another.
    controller->tellSettingsKeptAside(kept);
    controller->tellSettingsKeptAside(kept);
    EXPECT_EQ(shared.pendingReelAlerts(), 1);
    // The request is a pointer that is null when nothing is waiting. Hence the ASSERT before it is
    // read, and the check for null once it has been answered.
    const ReelAlertRequest* alert = shared.reelAlertRequest();
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->items) << "an alert, not an exclusion list";
    EXPECT_EQ(alert->title, "Your settings could not be read");
    EXPECT_TRUE(alert->message.contains("default settings")) << alert->message.toStdString();
    // The path comes last, on a line of its own, so the user can pick it out of the message.
    EXPECT_TRUE(alert->message.endsWith("\n" + kept)) << alert->message.toStdString();
    EXPECT_EQ(alert->okLabel, "OK");

    // Answered, it is gone, and the run says it no more.
    shared.answerReelAlert(alert->id);
    // No alert is waiting now, so only a memory of having told can hold this call back. A check
    // for a pending alert would let it through.
    controller->tellSettingsKeptAside(kept);
    EXPECT_FALSE(shared.reelAlertRequest());
}

// The rule is a static function of three inputs, so each combination is tried without driving a
// model into it. The banner is decisive: its two rows differ only in the data source and expect
// the same red chip. Without a banner, a plug-in that has connected gives green, and the source
// then picks the waveform part.
TEST_F(ProConsoleControllerTest, PluginChipTable) {
    struct Case {
        const char* name;
        bool everConnected;
        bool banner;
        DataSource source;
        QColor icon;
        const char* status;
        QColor statusColor;
        // When false, the waveform colour and detail of the row are left blank and are not
        // compared.
        bool waveform;
        QColor waveformColor;
        const char* detail;
    };
    const QColor red = ProTheme::playheadRed(), green = ProTheme::green(),
                 orange = ProTheme::orange(), grey = ProTheme::textSecondary();
    // Worked example: connected before, no banner, simulated data gives a green "Plug-in
    // connected" with an orange "Learn needed" beside it. Changing only the source to plug-in data
    // turns that second part to a green "Waveform ready".
    const Case cases[] = {
        {"banner up", true, true, DataSource::plugin, red, "Plug-in · not connected", red, false,
         {}, ""},
        {"banner up, simulation", true, true, DataSource::simulation, red,
         "Plug-in · not connected", red, false, {}, ""},
        {"simulation", true, false, DataSource::simulation, green, "Plug-in connected", green,
         true, orange, "Learn needed"},
        {"plug-in data", true, false, DataSource::plugin, green, "Plug-in connected", green, true,
         green, "Waveform ready"},
        {"never connected", false, false, DataSource::simulation, grey,
         "Plug-in · not connected", grey, false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chip = ProConsoleController::pluginChipFor(c.everConnected, c.banner, c.source);
        EXPECT_EQ(chip.iconColor, c.icon);
        // The texts hold a middle dot, which is not ASCII, so they are decoded as UTF-8.
        EXPECT_EQ(chip.statusText, QString::fromUtf8(c.status));
        EXPECT_EQ(chip.statusColor, c.statusColor);
        EXPECT_EQ(chip.showsWaveform, c.waveform);
        // The colour and text of a hidden waveform part are left open by the rule; only a shown
        // part is checked.
        if (c.waveform) {
            EXPECT_EQ(chip.waveformColor, c.waveformColor);
            EXPECT_EQ(chip.detailText, QString::fromUtf8(c.detail));
            EXPECT_EQ(chip.detailColor, c.waveformColor);
        }
    }
}

TEST_F(ProConsoleControllerTest, PluginChipFollowsTheModelThroughAConnectionsLife) {
    QSignalSpy changes(controller.get(), &ProConsoleController::pluginChipChanged);
    EXPECT_EQ(controller->pluginStatusText(), QStringLiteral("Plug-in · not connected"));
    // Grey here, red after a drop: the text is the same in both cases, and the colour alone tells
    // "none yet" from "lost".
    EXPECT_EQ(controller->pluginStatusColor(), ProTheme::textSecondary());

    Access::setPluginConnected(*model, true);
    // At least one notice, not exactly one, since a connection may alter more than one thing the
    // chip shows.
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(controller->pluginStatusText(), QStringLiteral("Plug-in connected"));
    EXPECT_EQ(controller->pluginDetailText(), QStringLiteral("Learn needed"));

    // Loading the cache is what moves the model's data source from simulation to plug-in.
    model->loadPluginCache(std::vector<float>(200, 0.5f), 100, 0, 1);
    // An ASSERT, because the detail checks below mean nothing if the source has not changed.
    ASSERT_EQ(model->dataSource(), DataSource::plugin);
    EXPECT_EQ(controller->pluginDetailText(), QStringLiteral("Waveform ready"));
    EXPECT_EQ(controller->pluginWaveformColor(), ProTheme::green());

    // A drop: unchanged for 1.5 s, then red; a reconnection turns it back at once.
    Access::setPluginConnected(*model, false);
    // 1.4 s is just inside the grace period; the further 0.1 s lands exactly on 1.5 s, where the
    // chip must already have turned. The limit is therefore inclusive.
    after(1.4);
    EXPECT_EQ(controller->pluginStatusText(), QStringLiteral("Plug-in connected"));
    after(0.1);
    EXPECT_EQ(controller->pluginStatusText(), QStringLiteral("Plug-in · not connected"));
    EXPECT_EQ(controller->pluginIconColor(), ProTheme::playheadRed());
    // The count is taken after the drop's own notices, so that only the reconnection can raise it.
    const int before = int(changes.count());
    Access::setPluginConnected(*model, true);
    EXPECT_GT(changes.count(), before);
    // The clock has not moved since the reconnection: the delay applies to losing the plug-in, not
    // to getting it back.
    EXPECT_EQ(controller->pluginStatusText(), QStringLiteral("Plug-in connected"));
    EXPECT_EQ(controller->pluginIconColor(), ProTheme::green());
}

// Two rules share one table. The genlock colour looks at the health alone, while the status colour
// looks at the device first, so a missing card is red whatever its health says.
TEST_F(ProConsoleControllerTest, CardColourRules) {
    struct Case {
        const char* name;
        std::optional<std::string> device;
        // Its two values are whether the card runs and how many schedule failures it has counted.
        // No value at all means that nothing is known of it.
        std::optional<CardHealth> health;
        QColor genlock;
        QColor status;
    };
    const QColor red = ProTheme::playheadRed(), green = ProTheme::green(),
                 orange = ProTheme::orange(), grey = ProTheme::textSecondary();
    // The running flag is weighed before the failures: {false, 9} stays grey, while {true, 3} is
    // orange. The second row shows the rules part ways, with genlock green and status red for the
    // same health.
    const Case cases[] = {
        {"no card, no health", std::nullopt, std::nullopt, grey, red},
        {"no card, whatever the health", std::nullopt, CardHealth{true, 0}, green, red},
        {"no health", "Card 4K", std::nullopt, grey, grey},
        {"stopped", "Card 4K", CardHealth{false, 0}, grey, grey},
        {"stopped with old failures", "Card 4K", CardHealth{false, 9}, grey, grey},
        {"running", "Card 4K", CardHealth{true, 0}, green, green},
        {"schedule failures", "Card 4K", CardHealth{true, 3}, orange, orange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(genlockColor(c.health), c.genlock);
        EXPECT_EQ(deckLinkStatusColor(c.device, c.health), c.status);
    }
}

TEST_F(ProConsoleControllerTest, CardChipTextAndColourFollowTheModel) {
    EXPECT_EQ(controller->cardStatusText(), QStringLiteral("No video card (optional)"));
    EXPECT_EQ(controller->cardStatusColor(), ProTheme::playheadRed());

    // The fixture's card is changed directly, without a model setter, and the text follows at
    // once: the name is read from the card at each call.
    card->name = "DeckCard Mini";
    EXPECT_EQ(controller->cardStatusText(), QStringLiteral("DeckCard Mini"));
    EXPECT_EQ(controller->cardStatusColor(), ProTheme::textSecondary());

    // Made after the name was set, so the count of 3 at the end covers the mode and the two health
    // changes, one notice for each.
    QSignalSpy changes(controller.get(), &ProConsoleController::cardChipChanged);
    model->setDeckLinkModeDescription(std::string("1920×1080 · 25p"));
    EXPECT_EQ(controller->cardStatusText(), QStringLiteral("DeckCard Mini · 1920×1080 · 25p"));
    model->setDeckLinkHealth(CardHealth{true, 0});
    EXPECT_EQ(controller->cardStatusColor(), ProTheme::green());
    model->setDeckLinkHealth(CardHealth{true, 2});
    EXPECT_EQ(controller->cardStatusColor(), ProTheme::orange());
    EXPECT_EQ(changes.count(), 3);

    // A mode without a card device still reads "no card".
    card->name.reset();
    // The mode set above is still in the model, so the missing device has to win over it.
    EXPECT_EQ(controller->cardStatusText(), QStringLiteral("No video card (optional)"));
}

TEST_F(ProConsoleControllerTest, VersionLabel) {
    EXPECT_EQ(ProConsoleController::versionLabelFor(QStringLiteral("1.4.2")),
              QStringLiteral("v1.4.2"));
    // An empty version still gives a readable label, not a bare "v".
    EXPECT_EQ(ProConsoleController::versionLabelFor(QString()), QStringLiteral("v?"));

    // The application version is global to the process, so it is saved here and put back at the
    // end; later tests would otherwise see an empty one. The checks between are EXPECTs, which do
    // not return early and skip the restoring line.
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
    // A new controller is made after each change, so the check holds whether the version is read
    // at construction or at each call.
    EXPECT_EQ(ProConsoleController(*model, visibility, *a11y, noLogo).versionLabel(),
              QStringLiteral("v2.0"));
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(ProConsoleController(*model, visibility, *a11y, noLogo).versionLabel(),
              QStringLiteral("v?"));
    QCoreApplication::setApplicationVersion(saved);
}

// Both buttons follow one pattern, so each row names its getter, signal, icon and colour by member
// pointer and a single loop tests them.
TEST_F(ProConsoleControllerTest, HelpAndSettingsButtonsToggleTheirFlagAndLook) {
    struct Case {
        const char* name;
        Flag flag;
        bool (WaveformViewModel::*get)() const;
        // A signal, passed as a member pointer to the spy.
        void (ProConsoleController::*notify)();
        QString (ProConsoleController::*icon)() const;
        QColor (ProConsoleController::*color)() const;
        const char* offIcon;
        const char* onIcon;
    };
    const Case cases[] = {
        {"help", Flag::HelpVisible, &WaveformViewModel::helpVisible,
         &ProConsoleController::helpVisibleChanged, &ProConsoleController::helpIcon,
         &ProConsoleController::helpColor, "questionmark.circle", "questionmark.circle.fill"},
        {"settings", Flag::SettingsVisible, &WaveformViewModel::settingsVisible,
         &ProConsoleController::settingsVisibleChanged, &ProConsoleController::settingsIcon,
         &ProConsoleController::settingsColor, "gearshape", "gearshape.fill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh spy for each row, made before the first toggle: the count of 2 below is one
        // notice for turning on and one for turning off.
        QSignalSpy spy(controller.get(), c.notify);
        EXPECT_EQ((controller.get()->*c.icon)(), QString::fromUtf8(c.offIcon));
        EXPECT_EQ((controller.get()->*c.color)(), ProTheme::textSecondary());

        controller->toggleFlag(c.flag);
        EXPECT_TRUE((model.get()->*c.get)());
        EXPECT_EQ((controller.get()->*c.icon)(), QString::fromUtf8(c.onIcon));
        EXPECT_EQ((controller.get()->*c.color)(), ProTheme::accent());

        controller->toggleFlag(c.flag);
        EXPECT_FALSE((model.get()->*c.get)());
        EXPECT_EQ((controller.get()->*c.icon)(), QString::fromUtf8(c.offIcon));
        EXPECT_EQ(spy.count(), 2);
    }
    EXPECT_EQ(controller->helpHint(), QStringLiteral("Getting Started"));
    // Only key words are looked for, so the hint may be reworded as long as it still names these
    // settings.
    for (const char* topic : {"startup", "video offset", "bounce folder"})
        EXPECT_TRUE(controller->settingsHint().contains(QLatin1String(topic))) << topic;
}

TEST_F(ProConsoleControllerTest, FlagActionsSetAndToggleEachModelFlag) {
    struct Case {
        Flag flag;
        bool (WaveformViewModel::*get)() const;
    };
    // Ties each flag to the model getter that must follow it; a flag wired to the wrong property
    // fails its own row.
    const Case cases[] = {
        {Flag::HelpVisible, &WaveformViewModel::helpVisible},
        {Flag::SettingsVisible, &WaveformViewModel::settingsVisible},
        {Flag::VideoPoppedOut, &WaveformViewModel::isVideoPoppedOut},
        {Flag::TcCardExpanded, &WaveformViewModel::tcCardExpanded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flag));
        // The run is set true, set true again, toggle, set false. The repeats matter: the second
        // must leave the flag true, and the last must leave false what the toggle already made
        // false.
        controller->setFlag(c.flag, true);
        EXPECT_TRUE((model.get()->*c.get)());
        controller->setFlag(c.flag, true);
        EXPECT_TRUE((model.get()->*c.get)()) << "setting is not toggling";
        controller->toggleFlag(c.flag);
        EXPECT_FALSE((model.get()->*c.get)());
        controller->setFlag(c.flag, false);
        EXPECT_FALSE((model.get()->*c.get)());
    }
}

TEST_F(ProConsoleControllerTest, FooterPlayingReadsTheRouter) {
    EXPECT_FALSE(controller->footerPlaying()) << "no router";
    // Shared with the model, so the test can go on changing its playing field after handing it
    // over.
    auto router = std::make_shared<test::RecordingReelRouter>();
    model->setReelRouter(router);
    EXPECT_FALSE(controller->footerPlaying());
    // A plain field that sends no notice: the getter must ask the router each time and not keep an
    // earlier answer.
    router->playing = true;
    EXPECT_TRUE(controller->footerPlaying());

    QSignalSpy spy(controller.get(), &ProConsoleController::footerPlayingChanged);
    // The notice comes from the model's own playing change, which is the moment the footer asks
    // the router again.
    Access::setIsPlaying(*model, true);
    EXPECT_EQ(spy.count(), 1);
    model->setReelRouter(nullptr);
    // The model still says it is playing. With no router and no reel offline, that alone is not
    // enough.
    EXPECT_FALSE(controller->footerPlaying());
}

TEST_F(ProConsoleControllerTest, FooterPlayingFollowsTheDawWhileEveryReelIsOffline) {
    Access::setPluginConnected(*model, true);
    Access::setIsPlaying(*model, true);
    EXPECT_FALSE(controller->footerPlaying()) << "no reel at all: no router";

    // The session's only reel is offline: the picture without reels runs with the DAW.
    QSignalSpy spy(controller.get(), &ProConsoleController::footerPlayingChanged);
    // One unreadable reel and no router: the footer now follows the DAW's playing state, which was
    // already true, so adding the reel alone must both notify and turn the answer.
    model->setUnresolvedReels({WaveformViewModel::UnresolvedReel{
        "/media/gone.mov", 0, 10, WaveformViewModel::UnresolvedReel::Reason::unreadable, {}}});
    EXPECT_GE(spy.count(), 1);
    EXPECT_TRUE(controller->footerPlaying());
    Access::setIsPlaying(*model, false);
    EXPECT_FALSE(controller->footerPlaying());
    // Playing is turned on again first, so that the false below can only come from the lost
    // connection. It comes without any clock advance, unlike the chip's 1.5 s of grace.
    Access::setIsPlaying(*model, true);
    Access::setPluginConnected(*model, false);
    EXPECT_FALSE(controller->footerPlaying()) << "the plug-in gone";
}

TEST_F(ProConsoleControllerTest, EveryDisplayOptionsNoticeReRenders) {
    QSignalSpy spy(controller.get(), &ProConsoleController::displayOptionsChanged);
    // The first argument is differentiate without colour, the second reduce motion.
    systemOptions->changeSystemOptions(true, false);
    EXPECT_TRUE(controller->differentiateWithoutColor());
    EXPECT_EQ(spy.count(), 2) << "one notice per option";
    // Reduce motion alone, which the console does not read, still re-renders it.
    systemOptions->changeSystemOptions(true, true);
    // Only reduce motion differs from the call before, yet two more notices arrive: each call
    // sends one for either option, changed or not.
    EXPECT_EQ(spy.count(), 4);
    EXPECT_TRUE(controller->differentiateWithoutColor());
    systemOptions->changeSystemOptions(false, true);
    EXPECT_FALSE(controller->differentiateWithoutColor());
}

TEST(BrandLogoTest, LooksUpOnceAndKeepsWhatItFound) {
    int lookups = 0;
    // A size of its own, 8 by 4, shows that the image returned is the one the finder gave.
    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    BrandLogo found([&] {
        ++lookups;
        return picture;
    });
    EXPECT_EQ(found.image().size(), QSize(8, 4));
    EXPECT_EQ(found.image().size(), QSize(8, 4));
    // Two reads, one lookup: the first result is kept.
    EXPECT_EQ(lookups, 1);

    // A missing logo stays missing for the run.
    int missingLookups = 0;
    // A null image is also a result to keep. If null were taken for "not looked up yet", every
    // read would search again and the count would be 2.
    BrandLogo missing([&] {
        ++missingLookups;
        return QImage();
    });
    EXPECT_TRUE(missing.image().isNull());
    EXPECT_TRUE(missing.image().isNull());
    EXPECT_EQ(missingLookups, 1);

    // The application ships no logo.
    EXPECT_TRUE(BrandLogo::readResource().isNull());
}

TEST_F(ProConsoleControllerTest, WordmarkSplitsTheProductWordAroundItsFifthLetter) {
    // The fixture's finder returned no image, which is the case in which the wordmark is needed.
    EXPECT_FALSE(controller->hasLogo());
    // Joining the three parts must give back the whole word, so the split can neither lose nor
    // repeat a letter: "Quor", "v" and "elle".
    EXPECT_EQ(controller->wordmarkLead() + controller->wordmarkAccent() +
                  controller->wordmarkTail(),
              ProConsoleController::kProductWord);
    EXPECT_EQ(controller->wordmarkLead().size(), 4);
    EXPECT_EQ(controller->wordmarkAccent(), QStringLiteral("v"));
    EXPECT_EQ(controller->wordmarkSuffix(), QStringLiteral("Pro"));
}

}  // namespace
}  // namespace qv::ui
