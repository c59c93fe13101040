// The sheets' presenters without a scene graph: their texts, the frame's parameters, colours and
// symbols per state, and what each exit runs, in which order and how often.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/model/SystemWording.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/kit/UrlOpener.h"
#include "app/ui/sheets/AccessibilityExplanationPresenter.h"
#include "app/ui/sheets/AutoConfigResultPresenter.h"
#include "app/ui/sheets/MIDIConfigWarningPresenter.h"
#include "app/ui/sheets/ReelExclusionsPresenter.h"
#include "app/ui/sheets/SheetPresentation.h"
#include "app/ui/sheets/SimpleAlertPresenter.h"
#include "app/ui/sheets/UpdateAvailablePresenter.h"
#include "platform/accessibility/SimulatedAccessibility.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Records what is opened; answers `answer` for what reaches it.
AvailableUpdate sampleUpdate(std::string url = "https://example.com/quorvelle/download") {
    // The first version is the one on offer and the second the one installed; swapping them would
    // turn round the sentence that MessageNamesBothVersions expects. The id is random, so two
    // samples never stand for the same update.
    return AvailableUpdate{Uuid::random(), "1.4.0", "1.3.2", std::move(url)};
}

// A verb phrase without capital or full stop, because the explanation sets it in mid-sentence: "To
// ... for you, Quorvelle Pro needs permission".
const QString kMachineControlPurpose =
    QStringLiteral("configure Pro Tools' MIDI Machine Control settings");
// Goes into the brackets after "used only to", so it too has to begin with a bare verb.
const QString kMachineControlDetail = QStringLiteral(
    "click through Setup \u2192 Preferences and Setup \u2192 Peripherals on your behalf");

TEST(AccessibilityExplanationPresenter, TextsWithTheMachineControlPhrases) {
    AccessibilityExplanationPresenter presenter(kMachineControlPurpose, kMachineControlDetail,
                                                [] {});
    const QStringList paragraphs = presenter.explanation().split(QStringLiteral("\n\n"));
    // An assertion rather than an expectation: with fewer than two paragraphs the index below
    // would run past the end of the list.
    ASSERT_EQ(paragraphs.size(), 2) << presenter.explanation().toStdString();
    EXPECT_EQ(paragraphs[0].toStdString(),
              "To configure Pro Tools' MIDI Machine Control settings for you, Quorvelle Pro "
              "needs permission to control Pro Tools' menus (used only to click through Setup "
              "\u2192 Preferences and Setup \u2192 Peripherals on your behalf). Nothing else is "
              "accessed.");
    EXPECT_EQ(paragraphs[1].toStdString(),
              "macOS will now open System Settings. Enable Quorvelle Pro there under Privacy & "
              "Security \u2192 Accessibility, then click \"Configure automatically\" again.");
}

TEST(AccessibilityExplanationPresenter, PhrasesArePutInAsTheyStand) {
    // The phrases hold placeholders themselves, to catch texts filled in by one arg() after
    // another. The first step would leave "To do %1 <b>x</b> for you", and the second would then
    // put the detail in place of that %1 as well. The markup has to come back unescaped too.
    AccessibilityExplanationPresenter presenter(QStringLiteral("do %1 <b>x</b>"),
                                                QStringLiteral("%2"), [] {});
    EXPECT_TRUE(presenter.explanation().startsWith(QStringLiteral("To do %1 <b>x</b> for you,")));
    EXPECT_TRUE(presenter.explanation().contains(QStringLiteral("(used only to %2).")));
}

TEST(MIDIConfigWarningPresenter, OnLinuxItSaysWhatToConnectInOneRunWithoutTheWand) {
    // The wording is chosen by state outside the presenter, not by an argument. The scope needs a
    // name to last until the end of the test; a temporary would be gone at the semicolon, before
    // messageRuns() reads the wording.
    const SystemWording::Scope onLinux(WordingSystem::Linux);
    const auto runs = MIDIConfigWarningPresenter::messageRuns();
    // The runs are static and can be checked without a presenter; messageText(), further down, is
    // the same content turned into styled text.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].symbolName.isEmpty());
    EXPECT_EQ(runs[0].color, ProTheme::textSecondary());
    const QString text = runs[0].text;
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("The video didn't follow your last move in the timeline. While your DAW is "
                       "stopped")));
    EXPECT_TRUE(text.contains(QStringLiteral("\u201CQuorvelle Pro\u201D")));
    // In the runs the angle brackets stand as they are. Escaping belongs to messageText(), so a
    // run that was already escaped would show "&lt;" to the user.
    EXPECT_TRUE(text.contains(QStringLiteral("aconnect <DAW client>:<port> QuorvelleProMMC:0")));
    EXPECT_FALSE(text.contains(QStringLiteral("Configure automatically")));
    EXPECT_FALSE(text.contains(QStringLiteral("Setup \u2192 Peripherals")));

    // Built while the Linux wording still holds, so its text has no symbol run and therefore no
    // image tag.
    MIDIConfigWarningPresenter presenter([] {});
    EXPECT_FALSE(presenter.messageText().contains(QStringLiteral("<img")));
    EXPECT_TRUE(presenter.messageText().contains(QStringLiteral("&lt;DAW client&gt;")))
        << "the words are escaped for the styled text";
}

TEST(MIDIConfigWarningPresenter, ThreeRunsWithTheirColours) {
    const SystemWording::Scope macOS(WordingSystem::macOS);
    const auto runs = MIDIConfigWarningPresenter::messageRuns();
    // Stops the test here if the count is wrong, since the three runs are read by index below.
    ASSERT_EQ(runs.size(), 3u);
    // The text ends in a space and the third run begins with one: the symbol stands between them
    // in the line, and these spaces are all that keeps it off the words.
    EXPECT_EQ(runs[0].text.toStdString(),
              "The video didn't follow your last move in the timeline. Pro Tools' MIDI Machine "
              "Control needs to be set up for that. Click \u201CConfigure automatically\u201D ");
    EXPECT_EQ(runs[0].color, ProTheme::textSecondary());
    // The middle run is the picture alone. It has a symbol name and no text, and its colour is the
    // tint the symbol is drawn in.
    EXPECT_EQ(runs[1].symbolName, QStringLiteral("wand.and.stars"));
    EXPECT_TRUE(runs[1].text.isEmpty());
    EXPECT_EQ(runs[1].color, ProTheme::accentText());
    EXPECT_EQ(runs[2].color, ProTheme::textSecondary());
    // Four paragraphs joined by blank lines, which makes three breaks; the styled text test counts
    // the same three as "<br><br>". A paragraph added here has to be added to that count.
    EXPECT_EQ(runs[2].text.split(QStringLiteral("\n\n")),
              QStringList({
                  QStringLiteral(" in the Getting Started window that's about to open, or set "
                                 "it up yourself:"),
                  QStringLiteral("Setup \u2192 Peripherals, set \u201CMachine Control\u201D "
                                 "output to \u201CQuorvelle Pro\u201D."),
                  QStringLiteral(
                      "Setup \u2192 Preferences \u2192 Synchronization tab, enable \u201CMachine "
                      "Follows Edit Insertion/Scrub\u201D and \u201CMachine Chases Memory "
                      "Location\u201D, and, if your Pro Tools shows it, choose \u201CNon-Linear "
                      "Devices (cue)\u201D (Pro Tools Studio does not have this menu, and "
                      "Machine Control works without it)."),
                  QStringLiteral("Tip: launch Quorvelle Pro before Pro Tools. Its MIDI port "
                                 "only exists while it's running, so if Pro Tools starts first, "
                                 "this setup can silently reset every time."),
              }));
    // Plain apostrophes only: no typographic single quote anywhere.
    for (const auto& run : runs)
        EXPECT_FALSE(run.text.contains(QChar(0x2019)));
}

TEST(MIDIConfigWarningPresenter, StyledTextHoldsTheRunsAndATintedSymbolOfTheTextsSize) {
    const SystemWording::Scope macOS(WordingSystem::macOS);
    MIDIConfigWarningPresenter presenter([] {});
    const QString text = presenter.messageText();
    // Asked of the presenter because the side follows from the font on the machine. The test
    // accepts 11 to 15 and builds the expected tag from the value it got.
    const int side = MIDIConfigWarningPresenter::inlineSymbolSide();
    // The 13-point text's ascent: a little under 13 logical pixels, rounded up.
    EXPECT_GE(side, 11);
    EXPECT_LE(side, 15);
    const QString image =
        QStringLiteral("<img src=\"image://icon/%1/%2/wand.and.stars\" width=\"%1\" "
                       "height=\"%1\" align=\"middle\">")
            .arg(side)
            .arg(ProTheme::accentText().name().mid(1));
    EXPECT_EQ(text.count(QStringLiteral("<img")), 1);
    // Checks the tag together with the words on both sides, so an image at the wrong place in the
    // sentence fails even though the count above is right.
    EXPECT_TRUE(text.contains(QStringLiteral("Click \u201CConfigure automatically\u201D ") + image +
                              QStringLiteral(" in the Getting Started window")))
        << text.toStdString();
    // Paragraph breaks as line breaks; no other markup.
    EXPECT_EQ(text.count(QStringLiteral("<br><br>")), 3);
    // Works on a copy, since remove() changes the string in place. Once the known image and the
    // line breaks are taken out, a "<" that remains is markup nobody expected or a character that
    // was not escaped.
    QString rest = text;
    rest.remove(image).remove(QStringLiteral("<br>"));
    EXPECT_FALSE(rest.contains(QLatin1Char('<'))) << rest.toStdString();
}

TEST(UpdateAvailablePresenter, MessageNamesBothVersions) {
    test::RecordingOpener opener;
    UpdateAvailablePresenter presenter(sampleUpdate(), opener);
    EXPECT_EQ(presenter.message().toStdString(),
              "Quorvelle Pro 1.4.0 is available. You have 1.3.2.");
    // A current version that isn't known arrives as "?" and is put into the sentence like a
    // number, without a wording of its own.
    AvailableUpdate unknown = sampleUpdate();
    unknown.currentVersion = "?";
    EXPECT_EQ(UpdateAvailablePresenter(unknown, opener).message().toStdString(),
              "Quorvelle Pro 1.4.0 is available. You have ?.");
}

// The frame's parameters of each sheet.
TEST(SheetPresenters, FrameParametersPerSheet) {
    // Declared ahead of the table so that both outlive the presenters which are given them: locals
    // are destroyed in reverse order.
    ax::SimulatedAccessibility accessibility;
    test::RecordingOpener opener;
    // The presenter is held by a unique_ptr, so a row can't be copied and the loop below has to
    // take the rows by reference.
    struct Case {
        const char* name;
        std::unique_ptr<SheetPresenter> presenter;
        int width;
        QString symbol;  // empty: the application icon
        // Compared only where a symbol is named; the rows with the application icon leave it
        // invalid.
        QColor tint;
        QString title;
        int spacing;
        QString primary;
        QString secondary;
        // Whether the primary button is the sheet's default. In this table that holds for the
        // update and the result sheet; the other four expect false.
        bool returnPresses;
        // The bare name of the view; the check puts the resource path and ".qml" round it.
        QString view;
    };
    Case cases[] = {
        {"accessibility",
         std::make_unique<AccessibilityExplanationPresenter>(QStringLiteral("a"),
                                                             QStringLiteral("b"), [] {}),
         485, {}, {}, QStringLiteral("Accessibility access needed"), 16,
         QStringLiteral("Continue"), QStringLiteral("Cancel"), false,
         QStringLiteral("AccessibilityExplanationView")},
        {"midi", std::make_unique<MIDIConfigWarningPresenter>([] {}), 485,
         QStringLiteral("exclamationmark.triangle.fill"), ProTheme::orange(),
         QStringLiteral("MIDI Machine Control isn't configured"), 16, QStringLiteral("OK"), {},
         false, QStringLiteral("MIDIConfigWarningView")},
        {"alert",
         std::make_unique<SimpleAlertPresenter>(QStringLiteral("Lost <b>"), QStringLiteral("m"),
                                                QStringLiteral("Understood"), [] {}),
         485, QStringLiteral("exclamationmark.triangle.fill"), ProTheme::orange(),
         QStringLiteral("Lost <b>"), 16, QStringLiteral("Understood"), {}, false,
         QStringLiteral("SimpleAlertView")},
        {"exclusions",
         std::make_unique<ReelExclusionsPresenter>(QStringLiteral("Not imported"),
                                                   std::vector<ReelExclusion>{}, std::nullopt,
                                                   [] {}),
         485, QStringLiteral("exclamationmark.triangle.fill"), ProTheme::orange(),
         QStringLiteral("Not imported"), 14, QStringLiteral("OK"), {}, false,
         QStringLiteral("ReelExclusionsView")},
        {"update", std::make_unique<UpdateAvailablePresenter>(sampleUpdate(), opener), 485, {},
         {}, QStringLiteral("A new version is available"), 16, QStringLiteral("Download"),
         QStringLiteral("Later"), true, QStringLiteral("UpdateAvailableView")},
        {"result",
         std::make_unique<AutoConfigResultPresenter>(QStringLiteral("Done"), true, std::nullopt,
                                                     std::nullopt, accessibility),
         460, QStringLiteral("checkmark.circle.fill"), ProTheme::green(), QStringLiteral("Done"),
         16, QStringLiteral("OK"), {}, true, QStringLiteral("AutoConfigResultView")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SheetPresenter& p = *c.presenter;
        EXPECT_EQ(p.sheetWidth(), c.width);
        EXPECT_EQ(p.symbolName(), c.symbol);
        // An empty symbol name means that the frame draws the application icon, so its side is
        // checked instead of a tint that would have no use.
        if (c.symbol.isEmpty())
            EXPECT_EQ(p.appIconSide(), 34);
        else
            EXPECT_EQ(p.symbolTint(), c.tint);
        // The alert's title "Lost <b>" has to come back letter for letter: the presenter neither
        // escapes nor strips it.
        EXPECT_EQ(p.title(), c.title);
        // 14.5 has an exact binary value, so plain equality is enough here.
        EXPECT_EQ(p.titleSize(), 14.5);
        EXPECT_EQ(p.contentSpacing(), c.spacing);
        EXPECT_EQ(p.primaryLabel(), c.primary);
        EXPECT_EQ(p.secondaryLabel(), c.secondary);
        EXPECT_EQ(p.primaryIsDefault(), c.returnPresses);
        EXPECT_EQ(p.viewUrl(), QUrl(QStringLiteral("qrc:/Quorvelle/Ui/%1.qml").arg(c.view)));
    }
}

TEST(AutoConfigResultPresenter, SymbolAndMessageColourPerOutcome) {
    ax::SimulatedAccessibility accessibility;
    // The message is grey here and red in the failure below, although both have one: the success
    // flag decides the colour, as it does the symbol and its tint.
    const AutoConfigResultPresenter success(QStringLiteral("Machine Control configured"), true,
                                            QStringLiteral("All set."), std::nullopt,
                                            accessibility);
    EXPECT_EQ(success.symbolName(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(success.symbolTint(), ProTheme::green());
    EXPECT_EQ(success.messageColor(), ProTheme::textSecondary());
    EXPECT_TRUE(success.hasMessage());
    EXPECT_FALSE(success.hasReminder());

    // The reminder keeps its blank line, so the presenter hands on both paragraphs as one string.
    const AutoConfigResultPresenter failure(QStringLiteral("Machine Control setup failed"),
                                            false, QStringLiteral("Pro Tools is not running."),
                                            QStringLiteral("One.\n\nTwo."), accessibility);
    EXPECT_EQ(failure.symbolName(), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(failure.symbolTint(), ProTheme::orange());
    EXPECT_EQ(failure.messageColor(), ProTheme::playheadRed());
    EXPECT_EQ(failure.message(), QStringLiteral("Pro Tools is not running."));
    EXPECT_EQ(failure.reminder(), QStringLiteral("One.\n\nTwo."));

    // An absent message and an absent reminder are told by the two has... answers, which lets the
    // view leave out their lines.
    const AutoConfigResultPresenter bare(QStringLiteral("t"), true, std::nullopt, std::nullopt,
                                         accessibility);
    EXPECT_FALSE(bare.hasMessage());
    EXPECT_FALSE(bare.hasReminder());
}

TEST(AutoConfigResultPresenter, TrustNoteFollowsTheTrustTestWhenBuilt) {
    ax::SimulatedAccessibility accessibility;
    // Set before the presenter is built, because the constructor is where the trust is read.
    accessibility.setTrusted(true);
    const AutoConfigResultPresenter trusted(QStringLiteral("t"), true, std::nullopt,
                                            std::nullopt, accessibility);
    EXPECT_FALSE(trusted.showsTrustNote());

    accessibility.setTrusted(false);
    // Built with a failed outcome, but the note comes from the trust alone; the outcome has no
    // part in what is checked here.
    const AutoConfigResultPresenter untrusted(QStringLiteral("t"), false, std::nullopt,
                                              std::nullopt, accessibility);
    EXPECT_TRUE(untrusted.showsTrustNote());
    EXPECT_EQ(untrusted.trustNote().toStdString(),
              "Accessibility access is needed by the setup buttons in this window, and to read "
              "which Pro Tools tracks hold the plug-in.");

    // Not observed afterwards; and the test never shows the system's prompt.
    accessibility.setTrusted(true);
    // Trust has been granted by now, yet the note stays: the presenter goes by the answer it got
    // when it was built.
    EXPECT_TRUE(untrusted.showsTrustNote());
    // Two entries for two presenters. The three showsTrustNote() calls added none, and neither
    // check asked for the system's prompt.
    EXPECT_THAT(accessibility.trustChecks(),
                ElementsAre(ax::TrustPrompt::none, ax::TrustPrompt::none));
}

// Which exits run the callback, and that the dismiss action comes first.
TEST(SheetPresenters, ExitsDismissThenCallBackWhereTheSheetSaysSo) {
    // The trace below prints the exit as its number: 0 for cancel, 1 for primary, 2 for secondary.
    enum Exit { cancel, primary, secondary };
    struct Case {
        const char* sheet;
        Exit exit;
        bool callsBack;
    };
    // The alert and the exclusions call back on cancel as well, since their flow goes on however
    // they are closed; the accessibility and MIDI sheets do so on the primary button alone. The
    // update and result sheets take no callback, so every row of theirs is false. Sheets without a
    // secondary label have no row for that exit.
    const Case cases[] = {
        {"accessibility", cancel, false},   {"accessibility", secondary, false},
        {"accessibility", primary, true},   {"midi", cancel, false},
        {"midi", primary, true},            {"alert", cancel, true},
        {"alert", primary, true},           {"exclusions", cancel, true},
        {"exclusions", primary, true},      {"update", cancel, false},
        {"update", secondary, false},       {"update", primary, false},
        {"result", cancel, false},          {"result", primary, false},
    };
    ax::SimulatedAccessibility accessibility;
    test::RecordingOpener opener;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + " exit " + std::to_string(c.exit));
        // One log for both lambdas, so that it shows their order and not just their counts. It is
        // declared before the presenter, which holds references to it through them.
        std::vector<std::string> log;
        auto callback = [&log] { log.push_back("callback"); };
        std::unique_ptr<SheetPresenter> p;
        // Made a std::string so that the comparisons below look at the characters; with the bare
        // pointer they would compare addresses.
        const std::string sheet = c.sheet;
        if (sheet == "accessibility")
            p = std::make_unique<AccessibilityExplanationPresenter>(QStringLiteral("a"),
                                                                    QStringLiteral("b"), callback);
        else if (sheet == "midi")
            p = std::make_unique<MIDIConfigWarningPresenter>(callback);
        else if (sheet == "alert")
            p = std::make_unique<SimpleAlertPresenter>(QStringLiteral("t"), QStringLiteral("m"),
                                                       QStringLiteral("OK"), callback);
        else if (sheet == "exclusions")
            p = std::make_unique<ReelExclusionsPresenter>(
                QStringLiteral("t"), std::vector<ReelExclusion>{}, std::nullopt, callback);
        else if (sheet == "update")
            p = std::make_unique<UpdateAvailablePresenter>(sampleUpdate(), opener);
        else
            p = std::make_unique<AutoConfigResultPresenter>(QStringLiteral("t"), true,
                                                            std::nullopt, std::nullopt,
                                                            accessibility);
        // Has to be in place before the exit: it stands in for the presentation that would take
        // the sheet down.
        p->setDismissAction([&log] { log.push_back("dismiss"); });

        // Shared by the exit under test and the repeated ones after it, so all of them go through
        // the presenter's public calls.
        auto run = [&](Exit exit) {
            switch (exit) {
            case cancel: p->cancel(); break;
            case primary: p->primary(); break;
            case secondary: p->secondary(); break;
            }
        };
        run(c.exit);
        if (c.callsBack)
            EXPECT_THAT(log, ElementsAre("dismiss", "callback"));
        else
            EXPECT_THAT(log, ElementsAre("dismiss"));
        EXPECT_TRUE(p->exited());

        // Every later exit, of any kind, runs nothing.
        run(cancel);
        run(primary);
        run(secondary);
        // For the MIDI sheet's primary exit the log holds "dismiss" and "callback", and after
        // three more exits it still has two entries. A sheet that doesn't call back stays at one.
        EXPECT_EQ(log.size(), c.callsBack ? 2u : 1u);
    }
}

TEST(SheetPresenters, AnExitArrivingWhileTheSheetClosesRunsNothing) {
    int callbacks = 0;
    // An alert serves here because its cancel runs the callback too: if the nested exit got
    // through, the count would be 2.
    SimpleAlertPresenter alert(QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("OK"),
                               [&] { ++callbacks; });
    int dismissals = 0;
    // Escape delivered while the click's dismiss closes the sheet.
    alert.setDismissAction([&] {
        ++dismissals;
        // Runs inside primary(), before that has returned. The presenter must count as exited
        // before it calls the dismiss action; marked only afterwards, cancel() would dismiss
        // again, which would call cancel() again, without end.
        alert.cancel();
    });
    alert.primary();
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(callbacks, 1);
}

TEST(UpdateAvailablePresenter, DownloadOpensTheAddressThenDismissesWhateverTheAnswer) {
    for (bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        test::RecordingOpener opener;
        // The answer the opener gives for an address that reaches it, standing for a desktop that
        // did or did not open the page.
        opener.answer = answer;
        UpdateAvailablePresenter presenter(sampleUpdate(), opener);
        std::vector<std::string> log;
        presenter.setDismissAction([&] {
            // Writes down how many addresses were open at the moment of the dismiss. "dismiss
            // after 0 open" would mean that the sheet closed first, so one string proves both the
            // order and the single dismiss.
            log.push_back("dismiss after " + std::to_string(opener.opened.size()) + " open");
        });
        presenter.primary();
        EXPECT_THAT(opener.opened,
                    ElementsAre(QUrl(QStringLiteral("https://example.com/quorvelle/download"))));
        EXPECT_THAT(log, ElementsAre("dismiss after 1 open"));
    }
}

TEST(UpdateAvailablePresenter, OtherExitsOpenNothing) {
    // Shared by both rounds, so the one check after the loop covers cancel and secondary together.
    test::RecordingOpener opener;
    for (int exit = 0; exit < 2; ++exit) {
        UpdateAvailablePresenter presenter(sampleUpdate(), opener);
        int dismissals = 0;
        presenter.setDismissAction([&] { ++dismissals; });
        // Round 0 cancels and round 1 presses the secondary button; each gets a new presenter,
        // because one that has exited ignores further exits.
        exit == 0 ? presenter.cancel() : presenter.secondary();
        EXPECT_EQ(dismissals, 1);
    }
    EXPECT_THAT(opener.opened, IsEmpty());
}

TEST(UrlOpener, OnlySecureWebAddressesReachTheDesktop) {
    struct Case {
        const char* url;
        bool opened;
    };
    // QUrl turns the scheme to lower case, so "HTTPS" is accepted. "https:relative" has the right
    // scheme but no host and is refused, which shows that the scheme alone doesn't decide.
    const Case cases[] = {
        {"https://example.com/download", true},
        {"HTTPS://example.com/download", true},
        {"http://example.com/download", false},
        {"file:///usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/x", false},
        {"https:relative", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        test::RecordingOpener opener;
        // The result and the record are checked separately: a refused address has to answer false
        // and also leave nothing in the list.
        const bool answered = opener.open(QUrl(QString::fromUtf8(c.url)));
        EXPECT_EQ(answered, c.opened);
        EXPECT_EQ(opener.opened.size(), c.opened ? 1u : 0u);
    }

    // The sheet still closes when its address is refused.
    test::RecordingOpener opener;
    // The opener refuses this address, so primary() gets false back without a page being opened;
    // the sheet must not stay up because of it.
    UpdateAvailablePresenter presenter(sampleUpdate("file:///etc/passwd"), opener);
    int dismissals = 0;
    presenter.setDismissAction([&] { ++dismissals; });
    presenter.primary();
    EXPECT_THAT(opener.opened, IsEmpty());
    EXPECT_EQ(dismissals, 1);
}

TEST(ReelExclusionListModel, SeparatorsStandOnlyBetweenRows) {
    // Builds a model of the given size and reads the separator flag of each row from the top, so
    // the expected lists below read like the sheet.
    auto separators = [](size_t count) {
        std::vector<ReelExclusion> items(count);
        for (size_t i = 0; i < count; ++i)
            items[i] = ReelExclusion{Uuid::random(), QStringLiteral("reel %1.mov").arg(i),
                                     QStringLiteral("reason %1").arg(i)};
        // The model takes over the rows; items is not used again after the move.
        ReelExclusionListModel model(std::move(items));
        std::vector<bool> above;
        for (int row = 0; row < model.rowCount(); ++row)
            above.push_back(
                model.data(model.index(row), ReelExclusionListModel::SeparatorAboveRole).toBool());
        return above;
    };
    EXPECT_THAT(separators(0), IsEmpty());
    EXPECT_THAT(separators(1), ElementsAre(false));
    // Three rows have two gaps: the flag means a line above the row, so the first row has none and
    // the two after it have one each.
    EXPECT_THAT(separators(3), ElementsAre(false, true, true));

    ReelExclusionListModel model({ReelExclusion{Uuid::random(), QStringLiteral("a.mov"),
                                                QStringLiteral("Unsupported codec")}});
    EXPECT_EQ(model.data(model.index(0), ReelExclusionListModel::NameRole).toString(),
              QStringLiteral("a.mov"));
    EXPECT_EQ(model.data(model.index(0), ReelExclusionListModel::DetailRole).toString(),
              QStringLiteral("Unsupported codec"));
    // Row 1 lies past the single row, so the index names no row; data() has to answer with an
    // invalid variant instead of reading beyond its items.
    EXPECT_FALSE(model.data(model.index(1), ReelExclusionListModel::NameRole).isValid());
}

TEST(ReelAlertRequest, ExclusionsCarryAnEmptyMessageAndOK) {
    int resumed = 0;
    {
        // Held in an inner block so that the request is destroyed while the counter can still be
        // read afterwards.
        auto request = ReelAlertRequest::exclusions(QStringLiteral("Some files were skipped"), {},
                                                    std::nullopt, OneShot<>([&] { ++resumed; }));
        EXPECT_TRUE(request.message.isEmpty());
        EXPECT_EQ(request.okLabel, QStringLiteral("OK"));
        // A list that is present but empty still marks an exclusions request. The plain alert
        // below has no list at all, so the kind is told by has_value() and not by the number of
        // items.
        ASSERT_TRUE(request.items.has_value());
        EXPECT_TRUE(request.items->empty());
        auto alert = ReelAlertRequest::alert(QStringLiteral("t"), QStringLiteral("m"),
                                             QStringLiteral("Go on"), OneShot<>([] {}));
        EXPECT_FALSE(alert.items.has_value());
        EXPECT_NE(alert.id, request.id);
        // Handing the one-shot to the request must not fire it: nothing has resumed while the
        // request is alive.
        EXPECT_EQ(resumed, 0);
    }
    // Dropped unanswered: the flow is resumed all the same.
    EXPECT_EQ(resumed, 1);
}

TEST(SheetPresentation, ShowsDismissesAndReplacesSheets) {
    SheetPresentation presentation;
    // Counts the signal over the whole test, so the later numbers are totals: 1 after the first
    // sheet, 2 after the second.
    QSignalSpy dismissed(&presentation, &SheetPresentation::dismissed);
    int okCalls = 0;
    presentation.present(std::make_unique<SimpleAlertPresenter>(
        QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("OK"), [&] {
            ++okCalls;
            // The callback runs after the dismiss: it may present the next sheet at once.
            EXPECT_FALSE(presentation.shown());
            // Presents from within the first sheet's primary(), which is still on the stack. If
            // the dismiss came after the callback, it would take down this new sheet instead of
            // the old one.
            presentation.present(std::make_unique<MIDIConfigWarningPresenter>([] {}));
        }));
    ASSERT_TRUE(presentation.shown());
    // Kept to tell the two sheets apart. After primary() the pointer is only compared, not
    // followed, as the presentation has moved on to another presenter.
    SheetPresenter* first = presentation.presenter();
    first->primary();
    EXPECT_EQ(okCalls, 1);
    // One signal for the sheet that was closed; presenting the second one adds none.
    EXPECT_EQ(dismissed.count(), 1);
    ASSERT_TRUE(presentation.shown());
    EXPECT_NE(presentation.presenter(), first);
    EXPECT_EQ(presentation.presenter()->title(),
              QStringLiteral("MIDI Machine Control isn't configured"));

    // The exit goes through the dismiss action that the presentation gave its presenter. Cancel
    // runs no callback on the MIDI sheet, so nothing follows it and the presentation is left
    // empty.
    presentation.presenter()->cancel();
    EXPECT_FALSE(presentation.shown());
    EXPECT_EQ(dismissed.count(), 2);
    // Dismissing again does nothing.
    presentation.dismiss();
    // With no sheet shown, dismiss() sends no signal, so a listener hears of each closed sheet
    // once.
    EXPECT_EQ(dismissed.count(), 2);
}

}  // namespace
}  // namespace qv::ui
