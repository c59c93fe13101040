// The sheets shown in a host window on the display: their sizes measured from the items, the
// footer buttons, the keys and the close icon, wrapping titles, the exclusion list, focus, and
// pictures of every sheet in build/test-output.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/model/SystemWording.h"
#include "app/ui/harness/ViewHarness.h"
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

// A window with a focused button, shortcuts of its own, and the sheet host.
const char* kSheetHostScene = R"(
    import QtQuick
    import QtQuick.Controls.Basic
    import Quorvelle.Ui
    Rectangle {
        id: window
        required property SheetPresentation presentation
        property int windowKeys: 0
        property int windowButtonPresses: 0
        color: ProTheme.chrome
        Button {
            objectName: "windowButton"; focus: true; x: 20; y: 20; width: 120; height: 30
            onClicked: window.windowButtonPresses++
        }
        Shortcut { sequences: ["Return", "Escape"]; onActivated: window.windowKeys++ }
        SheetHost { presentation: window.presentation }
    })";

// One sheet presented in a host window. The harness goes before the presentation.
class HostedSheet {
public:
    // Loads the scene with the presentation's address as its required property. No sheet is up
    // yet, so a test can look at the window before it calls present().
    explicit HostedSheet(QSize windowSize = QSize(640, 560)) {
        // The result is kept and not asserted here, because a fatal gtest assertion returns from
        // its function and cannot be used in a constructor. present() turns a failed load into
        // false, and failure() then gives the reason.
        shown_ = harness.showSource(kSheetHostScene, windowSize,
                                    {{QStringLiteral("presentation"),
                                      QVariant::fromValue(&presentation)}});
    }

    // Takes over the presenter and returns true once its sheet is loaded and laid out. A QML
    // warning up to that point also counts as failure, so tests print failure() beside the
    // assertion.
    bool present(std::unique_ptr<SheetPresenter> presenter) {
        if (!shown_)
            return false;
        presentation.present(std::move(presenter));
        // The item can exist before it has a size, so the wait asks for a height above zero. Tests
        // measure straight after this call and would otherwise read unfinished geometry.
        return harness.waitFor([&] { return sheet() && sheet()->height() > 0; }) &&
               harness.warnings().isEmpty();
    }

    // The loaded sheet's root (its DialogChrome), or null while none is shown.
    QQuickItem* sheet() const {
        // The sheet is reached through the Loader's item property, which is null while nothing is
        // loaded. Callers compare with null to learn whether the view has gone.
        QQuickItem* loader = harness.find(QStringLiteral("sheetLoader"));
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }
    QQuickItem* find(const char* name) const { return harness.find(QString::fromUtf8(name)); }
    // The harness error applies when the scene never loaded, the collected warnings in the other
    // cases. The text can be empty when present() ran out of time without a warning.
    QString failure() const {
        return shown_ ? harness.warningsText() : harness.error();
    }

    // Declared ahead of the harness because members are destroyed in reverse order: the scene,
    // which holds a pointer to this object, goes first.
    SheetPresentation presentation;
    ViewHarness harness;

private:
    bool shown_ = false;
};

// Counts calls instead of setting a flag, so a callback run twice shows up as 2. The function it
// hands out captures this object's address, so a Log has to outlive the presenters using it; the
// tests declare it before the host.
struct Log {
    int callbacks = 0;
    std::function<void()> callback() {
        return [this] { ++callbacks; };
    }
};

// Builds rows with two kinds of reason. Every third one (i = 2, 5, 8) gets the long text that
// needs more room, so a list of three holds one and lists of one or two hold none. The first name
// is R1_PICTURE_v00.mov, and the version digit starts again after seven.
std::vector<ReelExclusion> exclusions(int count) {
    std::vector<ReelExclusion> items;
    for (int i = 0; i < count; ++i)
        items.push_back({Uuid::random(), QStringLiteral("R%1_PICTURE_v0%2.mov").arg(i + 1).arg(i % 7),
                         i % 3 == 2 ? QStringLiteral("Its frame rate (30 fps) differs from the "
                                                     "session's (25 fps), so it cannot follow the "
                                                     "timeline frame by frame.")
                                    : QStringLiteral("Not a movie file this application opens.")});
    return items;
}

AvailableUpdate update() {
    return {Uuid::random(), "1.4.0", "1.3.2", "https://example.com/quorvelle/download"};
}

// Presents each sheet in turn in a 640-wide window and checks its layout against the case's width,
// with a margin of 18 at both sides. A 485-wide sheet has its left edge at 77.5, rounded to 78; a
// 460-wide one has it at 90.
TEST(SheetView, WidthsFromTheItemsAndFooterButtons) {
    ax::SimulatedAccessibility accessibility;
    test::RecordingOpener opener;
    opener.answer = false;  // no browser here
    Log log;
    struct Case {
        const char* picture;
        // A factory, so that each presenter is made only when its turn comes and ownership can
        // pass straight to present(). The lambdas refer to the locals above, which outlast the
        // loop.
        std::function<std::unique_ptr<SheetPresenter>()> make;
        int width;
        bool twoButtons;
    };
    const Case cases[] = {
        {"sheet-accessibility-explanation",
         [&] {
             return std::make_unique<AccessibilityExplanationPresenter>(
                 QStringLiteral("configure Pro Tools' MIDI Machine Control settings"),
                 QStringLiteral("click through Setup \u2192 Preferences and Setup \u2192 "
                                "Peripherals on your behalf"),
                 log.callback());
         },
         485, true},
        {"sheet-midi-config-warning",
         [&] { return std::make_unique<MIDIConfigWarningPresenter>(log.callback()); }, 485,
         false},
        {"sheet-simple-alert",
         [&] {
             return std::make_unique<SimpleAlertPresenter>(
                 QStringLiteral("Connection to the plug-in lost"),
                 QStringLiteral("The plug-in stopped answering. Check that Pro Tools is still "
                                "running with the plug-in on a track."),
                 QStringLiteral("OK"), log.callback());
         },
         485, false},
        {"sheet-reel-exclusions",
         [&] {
             return std::make_unique<ReelExclusionsPresenter>(
                 QStringLiteral("3 files were not imported"), exclusions(3),
                 QStringLiteral("The other files were added as reels."), log.callback());
         },
         485, false},
        {"sheet-update-available",
         [&] { return std::make_unique<UpdateAvailablePresenter>(update(), opener); }, 485,
         true},
        {"sheet-auto-config-result",
         [&] {
             return std::make_unique<AutoConfigResultPresenter>(
                 QStringLiteral("Machine Control configured"), true, std::nullopt,
                 QStringLiteral("Keep Quorvelle Pro running while you work in Pro Tools."),
                 accessibility);
         },
         460, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        // A new window for each case, so neither focus nor a closing view carries over from the
        // sheet before.
        HostedSheet host;
        ASSERT_TRUE(host.present(c.make())) << host.failure().toStdString();
        QQuickItem* sheet = host.sheet();
        EXPECT_EQ(sheet->width(), c.width);
        QQuickItem* primary = host.find("primaryButton");
        QQuickItem* secondary = host.find("secondaryButton");
        // Both buttons must exist even on a one-button sheet, where the second is hidden, not
        // absent.
        ASSERT_TRUE(primary && secondary);
        const QPointF primaryAt = primary->mapToItem(sheet, QPointF(0, 0));
        // The primary button ends at the right margin in both layouts: at 467 on a 485-wide sheet.
        EXPECT_EQ(primaryAt.x() + primary->width(), c.width - 18);
        if (c.twoButtons) {
            ASSERT_TRUE(secondary->isVisible());
            // Two buttons share the inner width with a gap of 10 between them: (485 - 36 - 10) / 2
            // = 219.5 each. The division is by 2.0 because integer division would give 219 and
            // fail.
            EXPECT_EQ(primary->width(), (c.width - 36 - 10) / 2.0);
            EXPECT_EQ(secondary->width(), primary->width());
            EXPECT_EQ(secondary->mapToItem(sheet, QPointF(0, 0)).x(), 18);
        } else {
            EXPECT_FALSE(secondary->isVisible());
            // A lone button fills the whole inner width: 449 on a 485-wide sheet, 424 on the
            // 460-wide one.
            EXPECT_EQ(primary->width(), c.width - 36);
            EXPECT_EQ(primaryAt.x(), 18);
        }
        // The close icon stands at the right edge of the header.
        QQuickItem* close = host.find("closeIcon");
        ASSERT_NE(close, nullptr);
        // Mapping the point (width, 0) gives the icon's right edge in the sheet's coordinates,
        // however deeply the icon is nested.
        EXPECT_EQ(close->mapToItem(sheet, QPointF(close->width(), 0)).x(), c.width - 18);
        // Centred at the top of the window.
        EXPECT_EQ(sheet->mapToScene(QPointF(0, 0)), QPointF(std::round((640 - c.width) / 2.0), 0));
        host.harness.grabTo(QString::fromUtf8(c.picture));
    }
    // Checked after the loop, when every host has been destroyed with its sheet still up. Neither
    // showing a sheet nor tearing it down may run its callback.
    EXPECT_EQ(log.callbacks, 0);
}

// Each row tells whether one way out closes one sheet and whether the callback then runs. Escape
// and the close icon dismiss the sheets that ask for a step without calling back, but count as
// acknowledging the alert and the exclusion list. Return closes only the update and result sheets.
TEST(SheetView, KeysAndTheCloseIconPerSheet) {
    ax::SimulatedAccessibility accessibility;
    enum Way { escape, returnKey, closeIcon };
    struct Case {
        const char* sheet;
        Way way;
        bool closes;
        bool callsBack;
    };
    const Case cases[] = {
        {"accessibility", escape, true, false}, {"accessibility", returnKey, false, false},
        {"accessibility", closeIcon, true, false}, {"midi", escape, true, false},
        {"midi", returnKey, false, false},         {"midi", closeIcon, true, false},
        {"alert", escape, true, true},             {"alert", returnKey, false, false},
        {"alert", closeIcon, true, true},          {"exclusions", escape, true, true},
        {"exclusions", closeIcon, true, true},     {"exclusions", returnKey, false, false},
        {"update", returnKey, true, false},        {"update", escape, true, false},
        {"result", returnKey, true, false},        {"result", closeIcon, true, false},
    };
    for (const Case& c : cases) {
        // The way is printed as its enum number: 0 for escape, 1 for returnKey, 2 for closeIcon.
        SCOPED_TRACE(std::string(c.sheet) + " way " + std::to_string(c.way));
        // New for every case, so the expected count is exactly 0 or 1, and declared before the
        // host so that it outlives the presenter.
        Log log;
        test::RecordingOpener opener;
        opener.answer = false;  // no browser here
        const std::string sheet = c.sheet;
        std::unique_ptr<SheetPresenter> p;
        // The names match the first column of the table. The final else takes every name left over
        // as the result sheet, so a row for a new sheet needs a branch of its own. The update and
        // result sheets get no callback, which is why their rows expect none.
        if (sheet == "accessibility")
            p = std::make_unique<AccessibilityExplanationPresenter>(
                QStringLiteral("a"), QStringLiteral("b"), log.callback());
        else if (sheet == "midi")
            p = std::make_unique<MIDIConfigWarningPresenter>(log.callback());
        else if (sheet == "alert")
            p = std::make_unique<SimpleAlertPresenter>(QStringLiteral("t"), QStringLiteral("m"),
                                                       QStringLiteral("OK"), log.callback());
        else if (sheet == "exclusions")
            p = std::make_unique<ReelExclusionsPresenter>(QStringLiteral("t"), exclusions(2),
                                                          std::nullopt, log.callback());
        else if (sheet == "update")
            p = std::make_unique<UpdateAvailablePresenter>(update(), opener);
        else
            p = std::make_unique<AutoConfigResultPresenter>(QStringLiteral("t"), false,
                                                            QStringLiteral("m"), std::nullopt,
                                                            accessibility);
        HostedSheet host;
        ASSERT_TRUE(host.present(std::move(p))) << host.failure().toStdString();
        switch (c.way) {
        case escape: ASSERT_TRUE(host.harness.key(Qt::Key_Escape)); break;
        case returnKey: ASSERT_TRUE(host.harness.key(Qt::Key_Return)); break;
        case closeIcon: host.harness.click(host.find("closeIcon")); break;
        }
        // The presentation must report the sheet as closed as soon as the key or click has been
        // handled; there is no wait here, unlike for the view below.
        EXPECT_EQ(!host.presentation.shown(), c.closes);
        EXPECT_EQ(log.callbacks, c.callsBack ? 1 : 0);
        // Return presses Download: the address goes to the opener.
        EXPECT_EQ(opener.opened.size(), sheet == "update" && c.way == returnKey ? 1u : 0u);
        // The window's own shortcuts are blocked while a sheet is up.
        EXPECT_EQ(host.harness.root()->property("windowKeys").toInt(), 0);
        // Closing has two stages: the presentation lets go at once, while the loaded item may stay
        // a little longer, so its removal is waited for. A sheet that stays open must still have
        // its item.
        if (c.closes)
            EXPECT_TRUE(host.harness.waitFor([&] { return host.sheet() == nullptr; }));
        else
            EXPECT_NE(host.sheet(), nullptr);
    }
}

// The whole area of a button has to react, not just its label. Both buttons close this sheet, so
// the callback count is what tells them apart.
TEST(SheetView, AClickInTheEmptyPartOfAButtonPressesIt) {
    for (const bool primary : {true, false}) {
        SCOPED_TRACE(primary);
        Log log;
        // The click closes the sheet, so each button needs a freshly presented one.
        HostedSheet host;
        ASSERT_TRUE(host.present(std::make_unique<AccessibilityExplanationPresenter>(
            QStringLiteral("a"), QStringLiteral("b"), log.callback())))
            << host.failure().toStdString();
        QQuickItem* button = host.find(primary ? "primaryButton" : "secondaryButton");
        ASSERT_NE(button, nullptr);
        // Far from the centred label, near a corner.
        host.harness.click(button, QPointF(4, 3));
        EXPECT_FALSE(host.presentation.shown());
        EXPECT_EQ(log.callbacks, primary ? 1 : 0);
    }
}

// The focus in the window's focus tree: the window itself may lose the display's keyboard to
// the windows of tests running beside this one, which takes the active focus but not this.
TEST(SheetView, FocusMovesIntoTheSheetAndBack) {
    // Starts without a sheet, to establish that the window's button holds the focus before a sheet
    // takes it.
    HostedSheet host;
    QQuickItem* windowButton = host.find("windowButton");
    ASSERT_NE(windowButton, nullptr) << host.failure().toStdString();
    ASSERT_TRUE(windowButton->hasFocus());

    ASSERT_TRUE(host.present(std::make_unique<MIDIConfigWarningPresenter>([] {})))
        << host.failure().toStdString();
    // Two checks, because the button losing the focus does not prove that the sheet received it.
    EXPECT_FALSE(windowButton->hasFocus());
    EXPECT_TRUE(host.find("sheetLoader")->hasFocus());

    // Closed through the presenter first, so the return of the focus is tested without any key
    // event being involved.
    host.presentation.presenter()->cancel();
    ASSERT_FALSE(host.presentation.shown());
    // The focus comes back after the presentation has already reported the sheet closed, hence the
    // wait.
    EXPECT_TRUE(host.harness.waitFor([&] { return windowButton->hasFocus(); }));

    // Once more through the keys, with the window active: Escape closes, and then the window's
    // own shortcuts work again, and Return presses the button that has the focus back.
    ASSERT_TRUE(host.present(std::make_unique<MIDIConfigWarningPresenter>([] {})))
        << host.failure().toStdString();
    ASSERT_TRUE(host.harness.key(Qt::Key_Escape));
    ASSERT_FALSE(host.presentation.shown());
    EXPECT_TRUE(host.harness.waitFor([&] { return windowButton->hasFocus(); }));
    // With no sheet up, this Escape belongs to the window's shortcut. A count of exactly 1 also
    // shows that the Escape before it, which closed the sheet, was not counted by the window.
    ASSERT_TRUE(host.harness.key(Qt::Key_Escape));
    EXPECT_EQ(host.harness.root()->property("windowKeys").toInt(), 1);
    // Return is in the window's shortcut list too. One button press with the shortcut count still
    // at 1 shows that the focused button got the key in place of the shortcut.
    ASSERT_TRUE(host.harness.key(Qt::Key_Return));
    EXPECT_EQ(host.harness.root()->property("windowButtonPresses").toInt(), 1);
    EXPECT_EQ(host.harness.root()->property("windowKeys").toInt(), 1);
}

// A sheet closed by its presenter (no key) leaves a view on its way out; Escape must still reach
// the next sheet, not be shared with the old view.
TEST(SheetView, EscapeReachesTheNextSheetAfterOneClosedWithoutAKey) {
    HostedSheet host;
    int firstOK = 0;
    ASSERT_TRUE(host.present(std::make_unique<SimpleAlertPresenter>(
        QStringLiteral("First"), QStringLiteral("m"), QStringLiteral("OK"), [&] { ++firstOK; })))
        << host.failure().toStdString();
    // Presses OK on the presenter directly, so no key event passes through the first view. The
    // second sheet follows without waiting for that view to disappear.
    host.presentation.presenter()->primary();
    ASSERT_EQ(firstOK, 1);
    int secondOK = 0;
    ASSERT_TRUE(host.present(std::make_unique<SimpleAlertPresenter>(
        QStringLiteral("Second"), QStringLiteral("m"), QStringLiteral("OK"), [&] { ++secondOK; })))
        << host.failure().toStdString();
    ASSERT_TRUE(host.harness.key(Qt::Key_Escape));
    EXPECT_FALSE(host.presentation.shown());
    // Escape on an alert runs its OK callback, so the two counters tell which sheet received the
    // key: the second goes to 1 and the first stays at 1 from its own closing.
    EXPECT_EQ(secondOK, 1);
    EXPECT_EQ(firstOK, 1);
}

TEST(SheetView, ALongTitleWrapsAndTheSheetGrowsWhileItsWidthStays) {
    // Shows an alert with the given title in a window of its own and returns the sheet's height,
    // or -1 when presenting failed. In that case the output values keep their initial zeros, which
    // the checks further down reject.
    auto heightFor = [](const QString& title, qreal* titleHeight, int* lines) {
        HostedSheet host;
        if (!host.present(std::make_unique<SimpleAlertPresenter>(
                title, QStringLiteral("The message."), QStringLiteral("OK"), [] {})))
            return -1.0;
        QQuickItem* titleItem = host.find("sheetTitle");
        *titleHeight = titleItem->height();
        *lines = titleItem->property("lineCount").toInt();
        EXPECT_EQ(host.sheet()->width(), 485);
        // The title's right edge may reach 443 at most, so a long title has to wrap before it gets
        // to the close icon, whose right edge is at 467.
        EXPECT_LE(titleItem->mapToItem(host.sheet(), QPointF(titleItem->width(), 0)).x(),
                  485 - 18 - 16 - 8);
        // Only the long title passes 40 characters, so just one picture is written.
        if (title.size() > 40)
            host.harness.grabTo(QStringLiteral("sheet-simple-alert-long-title"));
        return host.sheet()->height();
    };
    qreal shortTitle = 0, longTitle = 0;
    int shortLines = 0, longLines = 0;
    const qreal shortHeight = heightFor(QStringLiteral("Framerate mismatch"), &shortTitle,
                                        &shortLines);
    const qreal longHeight = heightFor(
        QStringLiteral("The movie \u201CR3_PICTURE_LOCK_v12_final_final.mov\u201D could not be "
                       "opened because its file is no longer where the session says it is"),
        &longTitle, &longLines);
    // Rejects the -1 of a failed presentation before the heights are compared. The comparison
    // below allows for the icon's height: if a short title were 20 high and a long one 60, the row
    // would go from 26 to 60, and the sheet would have to grow by 34, not 40.
    ASSERT_GT(shortHeight, 0);
    EXPECT_EQ(shortLines, 1);
    EXPECT_GE(longLines, 3);
    EXPECT_GT(longTitle, 2.5 * shortTitle);
    // The header row is as tall as its icon (26) or its title, whichever is taller.
    EXPECT_NEAR(longHeight - shortHeight, longTitle - std::max(shortTitle, 26.0), 1.0);
}

// The same markup serves as title, message and button label. A QML Text left at its default format
// detects strings that look like markup and styles them, so each of these items has to be set to
// plain text itself.
TEST(SheetView, TitlesAndLabelsFromDataAreDrawnAsTheyStand) {
    const QString markup = QStringLiteral("<b>x</b><img src=\"image://icon/20/ff0000/tv\">");
    HostedSheet host;
    ASSERT_TRUE(host.present(std::make_unique<SimpleAlertPresenter>(markup, markup, markup,
                                                                    [] {})))
        << host.failure().toStdString();
    QQuickItem* ok = host.find("primaryButton");
    ASSERT_NE(ok, nullptr);
    // The label has no object name to search for here; it is reached as the button's contentItem.
    QQuickItem* label = ok->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* text : {host.find("sheetTitle"), host.find("message"), label}) {
        ASSERT_NE(text, nullptr);
        SCOPED_TRACE(text->objectName().toStdString());
        EXPECT_EQ(text->property("text").toString(), markup);
        // The format is checked as well as the text, since an unchanged text property alone does
        // not show how the string is drawn.
        EXPECT_EQ(text->property("textFormat").toInt(), 0);  // Text.PlainText
    }
    // Drawn as characters: wider than the one bold letter and a 20-point picture would be.
    EXPECT_GT(host.find("sheetTitle")->property("contentWidth").toReal(), 150);
    host.harness.grabTo(QStringLiteral("sheet-simple-alert-markup-title"));
}

TEST(SheetView, ExclusionListSeparatorsHeightAndScrolling) {
    // Counts the separators on view by walking the sheet's whole item tree, since rows are nested
    // below the list. The walk is held in a std::function so that the lambda can call itself.
    // Hidden separators are left out, because a row may carry one without showing it.
    auto visibleSeparators = [](const HostedSheet& host) {
        int count = 0;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                if (child->objectName() == QLatin1String("rowSeparator") && child->isVisible())
                    ++count;
                walk(child);
            }
        };
        walk(host.sheet());
        return count;
    };
    {
        // Each block has its own host, so one window is gone before the next list is shown.
        HostedSheet host;
        ASSERT_TRUE(host.present(std::make_unique<ReelExclusionsPresenter>(
            QStringLiteral("1 file was not imported"), exclusions(1), std::nullopt, [] {})))
            << host.failure().toStdString();
        // Separators stand between rows only: none for one row, two for three rows.
        EXPECT_EQ(visibleSeparators(host), 0);
        // No footer note: OK stands 18 below the list's lower divider.
        EXPECT_FALSE(host.find("footerNote")->isVisible());
        QQuickItem* list = host.find("exclusionList");
        QQuickItem* ok = host.find("primaryButton");
        const qreal listBottom = list->mapToItem(host.sheet(), QPointF(0, list->height())).y();
        EXPECT_EQ(ok->mapToItem(host.sheet(), QPointF(0, 0)).y() - listBottom, 1 + 18);
    }
    {
        HostedSheet host;
        ASSERT_TRUE(host.present(std::make_unique<ReelExclusionsPresenter>(
            QStringLiteral("3 files were not imported"), exclusions(3), std::nullopt, [] {})))
            << host.failure().toStdString();
        EXPECT_EQ(visibleSeparators(host), 2);
        // Three rows stay below the height limit of 260, so the list is only as tall as its
        // content.
        EXPECT_LT(host.find("exclusionList")->height(), 260);
    }
    {
        // A taller window than the default, to leave room for the list at its full height together
        // with the title, the note and the button.
        HostedSheet host(QSize(640, 700));
        ASSERT_TRUE(host.present(std::make_unique<ReelExclusionsPresenter>(
            QStringLiteral("40 files were not imported"), exclusions(40),
            QStringLiteral("Only movie files with a video track can become reels."), [] {})))
            << host.failure().toStdString();
        QQuickItem* list = host.find("exclusionList");
        // Forty rows reach the limit exactly, while the content behind it is over 1000 high. The
        // rest can therefore be reached only by scrolling.
        EXPECT_EQ(list->height(), 260);
        EXPECT_GT(list->property("contentHeight").toReal(), 1000);
        // The title and OK stay in the window.
        QQuickItem* ok = host.find("primaryButton");
        EXPECT_LE(ok->mapToScene(QPointF(0, ok->height())).y(), 700);
        EXPECT_GE(host.find("sheetTitle")->mapToScene(QPointF(0, 0)).y(), 0);
        host.harness.grabTo(QStringLiteral("sheet-reel-exclusions-long"));
        // The wheel scrolls the list.
        const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        // An angle delta of -480 is four notches of 120 on an ordinary wheel, turned towards the
        // end of the list. The pixel delta is left empty, as it is for a wheel without fine
        // scrolling.
        QWheelEvent wheel(at, host.harness.window()->mapToGlobal(at), QPoint(), QPoint(0, -480),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent directly and not posted, because the event lives on the stack. The window passes it
        // on to the item under the given position.
        QCoreApplication::sendEvent(host.harness.window(), &wheel);
        // The list may move over several frames, so the test waits for the offset to pass 100
        // instead of reading it once.
        EXPECT_TRUE(host.harness.waitFor(
            [&] { return list->property("contentY").toReal() > 100; }));
    }
    {
        HostedSheet host;
        ASSERT_TRUE(host.present(std::make_unique<ReelExclusionsPresenter>(
            QStringLiteral("No file was imported"), std::vector<ReelExclusion>{}, std::nullopt,
            [] {})))
            << host.failure().toStdString();
        // An empty list takes no height, yet present() has already shown that the sheet around it
        // has one.
        EXPECT_EQ(host.find("exclusionList")->height(), 0);
        EXPECT_NE(host.find("footerNote"), nullptr);  // the exclusion sheet, not the alert
        host.harness.grabTo(QStringLiteral("sheet-reel-exclusions-empty"));
    }
}

// Runs all four combinations of outcome and trust, to show that the trust note depends on trust
// alone, while message and reminder depend on the outcome alone.
TEST(SheetView, ResultSheetInEachOutcomeWithAndWithoutTheTrustNote) {
    struct Case {
        const char* picture;
        bool succeeded;
        bool trusted;
    };
    const Case cases[] = {
        {"sheet-auto-config-success", true, true},
        {"sheet-auto-config-success-untrusted", true, false},
        {"sheet-auto-config-failure", false, true},
        {"sheet-auto-config-failure-untrusted", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        ax::SimulatedAccessibility accessibility;
        // Set before the presenter is made, so the sheet has the right trust state from the start.
        accessibility.setTrusted(c.trusted);
        HostedSheet host;
        // The empty optional in one branch gives the whole expression the type
        // std::optional<QString>. A failure carries a message and no reminder, a success the
        // reverse.
        const auto message = c.succeeded ? std::optional<QString>()
                                         : QStringLiteral("Pro Tools' Peripherals window did not "
                                                          "open within 3 seconds.");
        const auto reminder =
            c.succeeded ? QStringLiteral("Keep Quorvelle Pro running while you work.\n\nLaunch "
                                         "it before Pro Tools, so its MIDI port exists.")
                        : std::optional<QString>();
        ASSERT_TRUE(host.present(std::make_unique<AutoConfigResultPresenter>(
            c.succeeded ? QStringLiteral("Machine Control configured")
                        : QStringLiteral("Machine Control setup failed"),
            c.succeeded, message, reminder, accessibility)))
            << host.failure().toStdString();
        EXPECT_EQ(host.find("trustNote")->isVisible(), !c.trusted);
        EXPECT_EQ(host.find("message")->isVisible(), !c.succeeded);
        EXPECT_EQ(host.find("reminder")->isVisible(), c.succeeded);
        if (c.succeeded) {
            // Two paragraphs with a blank line between them: three lines at least.
            EXPECT_GE(host.find("reminder")->property("lineCount").toInt(), 3);
        } else {
            // Compared by name, which is the #rrggbb form and leaves the alpha value out.
            EXPECT_EQ(host.find("message")->property("color").value<QColor>().name(),
                      ProTheme::playheadRed().name());
        }
        host.harness.grabTo(QString::fromUtf8(c.picture));
    }
}

TEST(SheetView, TheInlineWandIsDrawnInAccentText) {
    // The wand stands in the warning where the automatic set-up is offered.
    const SystemWording::Scope macOS(WordingSystem::macOS);
    // The host and its presenter are made while the macOS wording scope above is in force, and the
    // scope lasts until the end of the test.
    HostedSheet host;
    ASSERT_TRUE(host.present(std::make_unique<MIDIConfigWarningPresenter>([] {})))
        << host.failure().toStdString();
    QQuickItem* message = host.find("message");
    ASSERT_NE(message, nullptr);
    EXPECT_GE(message->property("lineCount").toInt(), 10);
    const QImage image = host.harness.grab();
    // The message's rectangle in scene coordinates is used directly as pixel positions in the
    // picture, which holds where one scene unit is one pixel. Staying inside it keeps blue parts
    // elsewhere in the window out of the count.
    const QRectF area = message->mapRectToScene(QRectF(0, 0, message->width(), message->height()));
    // accentText is a clear blue; the words are grey (red, green and blue nearly equal).
    int bluePixels = 0;
    for (int y = int(area.top()); y < int(area.bottom()); ++y) {
        for (int x = int(area.left()); x < int(area.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Blue must exceed red by more than 40 and be above 90 itself. A grey of (150, 150,
            // 155) differs by only 5 and is skipped, as is a dark (20, 30, 70); a blue such as
            // (80, 140, 230) counts.
            if (c.blue() - c.red() > 40 && c.blue() > 90)
                ++bluePixels;
        }
    }
    // The threshold asks for more than a handful of stray pixels, without fixing the exact shape
    // or size of the drawn wand.
    EXPECT_GT(bluePixels, 15);
}

}  // namespace
}  // namespace qv::ui
