// Scenes of the modal sheets, each presented with sample data over a plain window.

#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/sheets/AccessibilityExplanationPresenter.h"
#include "app/ui/sheets/AutoConfigResultPresenter.h"
#include "app/ui/sheets/MIDIConfigWarningPresenter.h"
#include "app/ui/sheets/ReelExclusionsPresenter.h"
#include "app/ui/sheets/SheetPresentation.h"
#include "app/ui/sheets/SimpleAlertPresenter.h"
#include "app/ui/sheets/TimecodeEntryPresenter.h"
#include "app/ui/sheets/UpdateAvailablePresenter.h"
#include "app/ui/sheets/VideoOutputOffsetEntryPresenter.h"
#include "platform/accessibility/SimulatedAccessibility.h"
#include "tools/ui-snap/SceneModel.h"
#include "tools/ui-snap/SceneRegistry.h"

namespace qv::snap {
namespace {

// Shows `presenter`'s sheet over a window. The window owns the presentation, so the sheet's
// presenter outlives the window's items.
bool showSheet(ui::ViewHarness& harness, QSize size, std::unique_ptr<ui::SheetPresenter> presenter) {
    // The unique_ptr owns the presentation until the window is up, so a failed show deletes it on
    // return. QML is given only the raw pointer.
    auto presentation = std::make_unique<ui::SheetPresentation>();
    if (!harness.showSource(R"(
            import QtQuick
            import Quorvelle.Ui
            Rectangle {
                id: window
                required property SheetPresentation presentation
                color: ProTheme.chrome
                SheetHost { presentation: window.presentation }
            })",
                            size,
                            {{QStringLiteral("presentation"),
                              QVariant::fromValue(presentation.get())}}))
        return false;
    // Ownership passes from the unique_ptr to the window through the QObject parent. The window
    // exists only after showSource has succeeded, so the hand-over can't come earlier.
    ui::SheetPresentation* shown = presentation.release();
    shown->setParent(harness.window());
    shown->present(std::move(presenter));
    // The sheet is loaded by a loader inside the host, so its item can be missing for a while. A
    // missing loader, a missing item or a height of zero all mean "not yet", and the wait goes on
    // until the sheet has been laid out.
    if (!harness.waitFor([&] {
            QQuickItem* loader = harness.find(QStringLiteral("sheetLoader"));
            QQuickItem* sheet = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
            return sheet && sheet->height() > 0;
        }))
        return false;
    // The sheet is drawn as a user sees it, with the keyboard focus inside it (a field's value
    // selected): the window is activated rather than left to whenever the display's window
    // manager gets to it, which made the picture depend on the machine's load.
    QQuickWindow* window = harness.window();
    // Activation is only a request to the window system and takes effect later, hence the wait
    // that follows.
    window->requestActivate();
    // Focus on the window's content item doesn't count: it is the root of the item tree, and the
    // picture needs focus on an item below it. If activation or focus never arrives, the scene
    // fails rather than giving a picture without focus.
    return harness.waitFor([&] {
        QQuickItem* focused = window->activeFocusItem();
        return window->isActive() && focused && focused != window->contentItem();
    });
}

// Makes `count` rows with fresh ids, cycling through the three reasons. Row i = 0 is
// R1_PICTURE_LOCK_v00.mov with the first reason; row i = 23 is R24_PICTURE_LOCK_v05.mov (23 % 9 =
// 5) with the third (23 % 3 = 2). A count of zero gives an empty list.
std::vector<ui::ReelExclusion> sampleExclusions(int count) {
    const QString details[] = {
        QStringLiteral("Not a movie file this application opens."),
        QStringLiteral("Its frame rate (29.97 fps) differs from the session's (25 fps)."),
        QStringLiteral("The file has no video track."),
    };
    std::vector<ui::ReelExclusion> items;
    for (int i = 0; i < count; ++i)
        items.push_back({Uuid::random(), QStringLiteral("R%1_PICTURE_LOCK_v0%2.mov").arg(i + 1).arg(i % 9),
                         details[i % 3]});
    return items;
}

// An entry sheet after a refused submit: its error line shows.
template <typename Presenter>
std::unique_ptr<ui::SheetPresenter> refused(std::unique_ptr<Presenter> presenter) {
    // The submit happens before the sheet is presented, so the error is already in the presenter
    // when the view first binds to it. The text to be refused must therefore be set before this
    // call.
    presenter->primary();
    return presenter;
}

// One row of the sheet table. The presenter is made by a function and not stored, because the
// table is built during static initialisation, before main has created the QApplication.
struct SheetScene {
    const char* name;
    int height;
    // Called each time the scene is shown. Whatever the presenter takes by reference must be put
    // in `keep`, since the presenter itself goes to the window.
    std::function<std::unique_ptr<ui::SheetPresenter>(KeepAlive& keep)> make;
};

// The table has static storage, so the scenes registered below can refer to its rows for the whole
// run. A new sheet needs only a new row here; the loop in Registrations picks it up.
const SheetScene kScenes[] = {
    {"sheet-accessibility-explanation", 320,
     [](KeepAlive&) {
         return std::make_unique<ui::AccessibilityExplanationPresenter>(
             QStringLiteral("configure Pro Tools' MIDI Time Code settings"),
             QStringLiteral("open the toolbar options menu and Setup \u2192 Peripherals on your "
                            "behalf"),
             [] {});
     }},
    {"sheet-midi-config-warning", 420,
     [](KeepAlive&) { return std::make_unique<ui::MIDIConfigWarningPresenter>([] {}); }},
    {"sheet-simple-alert", 240,
     [](KeepAlive&) {
         return std::make_unique<ui::SimpleAlertPresenter>(
             QStringLiteral("Framerate mismatch"),
             QStringLiteral("The session runs at 25 fps but the reel \u201CR2_PICTURE.mov\u201D "
                            "is 23.976 fps. Playback holds until the rates match."),
             QStringLiteral("OK"), [] {});
     }},
    {"sheet-reel-exclusions", 460,
     [](KeepAlive&) {
         // The count in the title is plain text, apart from the number given to sampleExclusions,
         // so the two must be changed together.
         return std::make_unique<ui::ReelExclusionsPresenter>(
             QStringLiteral("3 files were not imported"), sampleExclusions(3),
             QStringLiteral("The other files were added as reels."), [] {});
     }},
    {"sheet-reel-exclusions-long", 520,
     [](KeepAlive&) {
         // Twenty-four rows make the list long, and nullopt leaves out the closing note that the
         // shorter scene has.
         return std::make_unique<ui::ReelExclusionsPresenter>(
             QStringLiteral("24 files were not imported"), sampleExclusions(24), std::nullopt,
             [] {});
     }},
    {"sheet-reel-exclusions-empty", 240,
     [](KeepAlive&) {
         // An empty list with a note: the sheet must still make sense when there are no rows to
         // show.
         return std::make_unique<ui::ReelExclusionsPresenter>(
             QStringLiteral("No file was imported"), std::vector<ui::ReelExclusion>{},
             QStringLiteral("Choose movie files with a video track."), [] {});
     }},
    {"sheet-update-available", 240,
     [](KeepAlive& keep) {
         // The presenter is given the opener by reference, so the shared pointer goes into `keep`,
         // which outlives the window and the presenter in it.
         auto opener = std::make_shared<NoOpener>();
         keep.push_back(opener);
         return std::make_unique<ui::UpdateAvailablePresenter>(
             AvailableUpdate{Uuid::random(), "1.4.0", "1.3.2",
                             "https://example.com/quorvelle/download"},
             *opener);
     }},
    {"sheet-auto-config-success", 300,
     [](KeepAlive& keep) {
         auto accessibility = std::make_shared<ax::SimulatedAccessibility>();
         keep.push_back(accessibility);
         // On success the third argument, the failure text, is nullopt and the fourth carries the
         // advice; the failure scene below has them the other way round.
         return std::make_unique<ui::AutoConfigResultPresenter>(
             QStringLiteral("Machine Control configured"), true, std::nullopt,
             QStringLiteral("Keep Quorvelle Pro running while you work in Pro Tools.\n\nLaunch "
                            "it before Pro Tools, so that its MIDI port exists."),
             *accessibility);
     }},
    {"sheet-auto-config-failure-untrusted", 300,
     [](KeepAlive& keep) {
         auto accessibility = std::make_shared<ax::SimulatedAccessibility>();
         // Trust is withdrawn before the presenter is made, so the sheet starts out in the
         // untrusted state.
         accessibility->setTrusted(false);
         keep.push_back(accessibility);
         return std::make_unique<ui::AutoConfigResultPresenter>(
             QStringLiteral("Machine Control setup failed"), false,
             QStringLiteral("Quorvelle Pro is not allowed to control Pro Tools. Enable it under "
                            "Accessibility, then try again."),
             std::nullopt, *accessibility);
     }},
    {"sheet-timecode-entry", 260,
     [](KeepAlive&) {
         return std::make_unique<ui::TimecodeEntryPresenter>(QStringLiteral("01:00:00:00"), 25,
                                                             [](std::optional<QString>) {});
     }},
    {"sheet-timecode-entry-invalid", 260,
     [](KeepAlive&) {
         auto sheet = std::make_unique<ui::TimecodeEntryPresenter>(
             QStringLiteral("00:59:59;29"), 30, [](std::optional<QString>) {});
         // The seconds field reads 60, one past the highest value of 59, so the submit is refused.
         // The presenter was made with a valid timecode, and only this edit spoils it.
         sheet->setText(QStringLiteral("00:59:60;29"));
         return refused(std::move(sheet));
     }},
    {"sheet-video-output-offset", 280,
     [](KeepAlive&) {
         // One positive and one negative value, both with a fraction, so the picture shows the
         // sign and the decimals.
         return std::make_unique<ui::VideoOutputOffsetEntryPresenter>(
             12.7, -3.9, QStringLiteral("DeckLink Mini Monitor 4K"),
             [](std::optional<ui::VideoOutputOffsets>) {});
     }},
    {"sheet-video-output-offset-invalid", 300,
     [](KeepAlive&) {
         auto sheet = std::make_unique<ui::VideoOutputOffsetEntryPresenter>(
             0, 0, QStringLiteral("No video card (optional)"),
             [](std::optional<ui::VideoOutputOffsets>) {});
         // The decimal comma makes this text one that the submit refuses. The sheet starts from
         // valid zeros, so the preview field alone causes the error line.
         sheet->setPreviewText(QStringLiteral("12,5"));
         return refused(std::move(sheet));
     }},
};

// A timecode field while the user types: seven digits so far, the insertion point at the end.
bool showTypingField(ui::ViewHarness& harness, QSize size, KeepAlive&) {
    // The field and `bound` form a loop: the field shows `bound`, and each edit is written back to
    // it, as a real owner of the value would do. Five digits are there at the start, and two typed
    // keys make seven.
    if (!harness.showSource(R"(
            import QtQuick
            import Quorvelle.Ui
            Rectangle {
                id: window
                property string bound: "12:34:5"
                color: ProTheme.chrome
                SmoothRect {
                    anchors.centerIn: parent
                    width: 216; height: 34; radius: 6
                    fillColor: ProTheme.bg
                    strokeWidth: 1
                    strokeColor: Qt.rgba(1, 1, 1, 0.16)
                    TimecodeField {
                        objectName: "field"
                        focus: true
                        x: 8; y: 4; width: 200; height: 26
                        value: window.bound
                        onValueEdited: (text) => window.bound = text
                    }
                }
            })",
                            size))
        return false;
    QQuickItem* field = harness.find(QStringLiteral("field"));
    // The keyboard first: a field that takes the focus selects its text, and the caret is put
    // at the end only after that.
    if (!harness.activate()) return false;
    // The caret goes to the end of the current text, position 7 for "12:34:5". With the text still
    // selected, the first key would replace it all.
    field->setProperty("cursorPosition", field->property("text").toString().size());
    // The keys go through the field's real input path: 6 completes "12:34:56", and 7 brings the
    // next colon with it, giving "12:34:56:7". The comparison makes the scene fail if the
    // formatting or the caret went wrong.
    return harness.key(Qt::Key_6) && harness.key(Qt::Key_7) &&
           field->property("text").toString() == QStringLiteral("12:34:56:7");
}

// Registers the table's rows from a constructor, so that it happens before main asks for the
// scenes. The SceneRegistrar temporaries may die at once, as the registry holds the scenes by
// then.
struct Registrations {
    Registrations() {
        for (const SheetScene& scene : kScenes) {
            SceneRegistrar{{
                QStringLiteral("%1").arg(QString::fromUtf8(scene.name)),
                QSize(620, scene.height),
                [&scene](ui::ViewHarness& harness, QSize size, KeepAlive& keep) {
                    // The presenter is made here, at show time. Capturing the row by reference is
                    // sound because it refers to an element of kScenes, not to a loop copy.
                    return showSheet(harness, size, scene.make(keep));
                },
            }};
        }
        SceneRegistrar{{QStringLiteral("timecode-field-typing"), QSize(260, 70), showTypingField}};
    }
};
// Must stay below kScenes: objects in one file are initialised in the order of their definitions,
// and placed higher up this would read rows that aren't built yet.
const Registrations registrations;

}  // namespace
}  // namespace qv::snap
