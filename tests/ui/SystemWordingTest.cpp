// The texts that name the DAW where the DAW acts: Pro Tools on macOS, "your DAW" on Linux, each
// view taking its words from the one place that decides them, so no view mixes the two.

#include <gtest/gtest.h>

#include <QString>

#include <functional>

#include "app/model/SystemWording.h"
#include "app/ui/ProHelpController.h"
#include "app/ui/console/ConsolePreviewController.h"
#include "app/ui/console/FollowPillPresenter.h"
#include "app/ui/console/LearnRowPresenter.h"
#include "app/ui/overlay/LearningOverlayPresenter.h"

namespace qv::ui {
namespace {

QString stalledMessage() {
    ConsolePreviewController::StatusInputs inputs;
    inputs.positionStalled = true;
    const auto message = ConsolePreviewController::statusFor(inputs);
    return message ? message->text : QString();
}

QString step(size_t index, bool body) {
    const auto steps = ProHelpController::stepTexts();
    if (!body) return steps.at(index).title;
    QString text;
    for (const StyledRun& run : steps.at(index).body) text += run.text;
    return text;
}

TEST(SystemWording, EachViewNamesTheDawTheWayItsSystemDoes) {
    using Presence = LearnRowPresenter::PluginPresence;
    struct Case {
        const char* view;
        std::function<QString()> text;
        WordingSystem system;
        const char* expected;
    };
    const Case cases[] = {
        {"follow pill", [] { return FollowPillPresenter::pillFor(true, false).text; },
         WordingSystem::macOS, "Following Pro Tools"},
        {"follow pill", [] { return FollowPillPresenter::pillFor(true, false).text; },
         WordingSystem::Linux, "Following your DAW"},
        {"follow pill, plug-in lost", [] { return FollowPillPresenter::pillFor(true, true).text; },
         WordingSystem::macOS, "Waiting for Pro Tools\u2026"},
        {"follow pill, plug-in lost", [] { return FollowPillPresenter::pillFor(true, true).text; },
         WordingSystem::Linux, "Waiting for your DAW\u2026"},
        {"learn row", [] { return LearnRowPresenter::learnHintFor(Presence::none, true, false); },
         WordingSystem::macOS,
         "Open a Pro Tools session with the Quorvelle plug-in inserted: Learn bounces its tracks."},
        {"learn row", [] { return LearnRowPresenter::learnHintFor(Presence::none, true, false); },
         WordingSystem::Linux,
         "Open a session in your DAW with the Quorvelle plug-in inserted: Learn bounces its "
         "tracks."},
        {"learn row, selection",
         [] { return LearnRowPresenter::selectionHintFor(Presence::none, true, false); },
         WordingSystem::Linux,
         "Open a session in your DAW with the Quorvelle plug-in inserted first."},
        {"preview", stalledMessage, WordingSystem::macOS,
         "Pro Tools has stopped feeding this track.\nCheck it isn't inactive, muted or bypassed."},
        {"preview", stalledMessage, WordingSystem::Linux,
         "Your DAW has stopped feeding this track.\nCheck it isn't inactive, muted or bypassed."},
        {"learning overlay", &LearningOverlayPresenter::stopHintText, WordingSystem::macOS,
         "To stop the current bounce, press Esc, then click Cancel in the Pro Tools window "
         "underneath."},
        {"learning overlay", &LearningOverlayPresenter::stopHintText, WordingSystem::Linux,
         "To stop learning, press Esc, then click Cancel in the console's Learn row."},
        {"getting started, step 1", [] { return step(0, false); }, WordingSystem::macOS,
         "Open Pro Tools and load a session."},
        {"getting started, step 1", [] { return step(0, false); }, WordingSystem::Linux,
         "Open your DAW and load a session."},
        {"getting started, step 8", [] { return step(7, false); }, WordingSystem::macOS,
         "Menu bar icon"},
        {"getting started, step 8", [] { return step(7, false); }, WordingSystem::Linux,
         "Tray icon"},
        {"getting started, step 8 text", [] { return step(7, true); }, WordingSystem::macOS,
         "Quorvelle Pro also lives in the menu bar. Use it to bring the console back, or to quit "
         "the app, even when no window is visible."},
        {"getting started, step 8 text", [] { return step(7, true); }, WordingSystem::Linux,
         "Quorvelle Pro also has an icon in the system tray when your desktop shows one. Use it "
         "to bring the console back, or to quit the app, even when no window is visible. Without "
         "a tray, start Quorvelle Pro again: the console comes back, with its menus (Quorvelle "
         "Pro, Window, Help)."},
        {"getting started, step 2", [] { return step(1, true).section(u'\n', 0, 0); },
         WordingSystem::macOS,
         "Click the button below to have Quorvelle Pro do it for you, or do it yourself:"},
        {"getting started, step 2", [] { return step(1, true).section(u'\n', 0, 0); },
         WordingSystem::Linux, "Do it yourself:"},
        {"getting started, step 7", [] { return step(6, true).section(u'\n', 0, 0); },
         WordingSystem::macOS,
         "Optional. Everything else works without it. Click the button below to have Quorvelle "
         "Pro do it for you, or do it yourself:"},
        {"getting started, step 7", [] { return step(6, true).section(u'\n', 0, 0); },
         WordingSystem::Linux, "Optional. Everything else works without it. Do it yourself:"},
        // Pro Tools' own features keep its name on every system.
        {"learn row, selection title", [] { return LearnRowPresenter::selectionTitleFor(false); },
         WordingSystem::Linux, "Learn Pro Tools Selection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.view) +
                     (c.system == WordingSystem::macOS ? " on macOS" : " on Linux"));
        const SystemWording::Scope scope(c.system);
        EXPECT_EQ(c.text(), QString::fromUtf8(c.expected));
    }
}

TEST(SystemWording, TheBuildsSystemIsLinuxAndAScopeRestoresIt) {
    EXPECT_EQ(SystemWording::current().system(), WordingSystem::Linux);
    {
        const SystemWording::Scope outer(WordingSystem::macOS);
        EXPECT_EQ(SystemWording::current().daw(), "Pro Tools");
        {
            const SystemWording::Scope inner(WordingSystem::Linux);
            EXPECT_EQ(SystemWording::current().daw(), "your DAW");
        }
        EXPECT_EQ(SystemWording::current().dawAtStart(), "Pro Tools");
    }
    EXPECT_EQ(SystemWording::current().dawAtStart(), "Your DAW");
}

}  // namespace
}  // namespace qv::ui
