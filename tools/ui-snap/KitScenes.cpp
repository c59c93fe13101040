// Scenes of the kit's shared controls.

#include "app/ui/harness/ViewHarness.h"
#include "tools/ui-snap/SceneRegistry.h"

namespace qv::snap {
namespace {

// Each scene here is a namespace-scope constant that nothing else in the file refers to:
// constructing it is what registers it, so it must not be removed as unused. The inner braces
// build the scene from its name, its picture size and the function that shows it. That function
// leaves its KeepAlive parameter unnamed because the QML is self-contained, with no C++ model or
// controller that would have to outlive the call. Its return value is that of showSource, so a
// failure to show the QML is passed on to the caller.
const SceneRegistrar cards{{
    QStringLiteral("kit-cards"),
    QSize(360, 200),
    [](ui::ViewHarness& harness, QSize size, KeepAlive&) {
        // The QML is a raw string, so its quotes need no escaping, but a closing parenthesis
        // directly followed by a double quote would end it early. The C++ compiler does not check
        // the text, so a mistake in it appears only when the scene is shown. The column starts at
        // 20 and is 320 wide, which leaves the same 20 on the right of the 360 picture; a change
        // to one of these widths needs the other changed too. The second card has no children, so
        // the picture also covers a card with nothing in it.
        return harness.showSource(R"(
            import QtQuick
            import Quorvelle.Ui
            Rectangle {
                color: ProTheme.bg
                Column {
                    x: 20; y: 20; width: 320; spacing: 16
                    ProCard {
                        ProSectionTitle { text: "STARTUP" }
                        ProText { text: "Open the console when the application starts" }
                    }
                    ProCard {}
                }
            })",
                                  size);
    },
}};

// Every shared control and icon on one picture.
const SceneRegistrar gallery{{
    QStringLiteral("kit-gallery"),
    QSize(720, 560),
    [](ui::ViewHarness& harness, QSize size, KeepAlive&) {
        // The widths add up by hand: two columns of 330 with 20 between them fill the row's 680,
        // and 20 on either side makes the picture's 720. In the icon grid a cell is 20 + 6 + 118 =
        // 144 wide, so two cells and their gap of 12 take 300 of a column's 330. The 18 names fill
        // nine rows, and a nineteenth would start a tenth in a picture of fixed height. The list
        // is written out, so a new icon must be added to it. Tints repeat every five names: index
        // 17 takes 17 % 5 = 2, orange.
        return harness.showSource(R"(
            import QtQuick
            import QtQuick.Layouts
            import Quorvelle.Ui
            Rectangle {
                color: ProTheme.bg
                RowLayout {
                    x: 20; y: 20; width: 680; spacing: 20
                    ColumnLayout {
                        Layout.preferredWidth: 330; Layout.alignment: Qt.AlignTop; spacing: 14
                        ProCard {
                            ProSectionTitle { text: "STARTUP" }
                            Row {
                                spacing: 10
                                BrandSwitch { label: "Launch at login"; isOn: true; tint: ProTheme.accent }
                                ProText { text: "Launch at login" }
                            }
                            Item { width: 1; height: 8 }
                            Row {
                                spacing: 10
                                BrandSwitch { label: "Open console"; isOn: false; tint: ProTheme.accent }
                                ProText { text: "Open the console at start" }
                            }
                        }
                        ProCard {
                            ProSectionTitle { text: "SWITCHES" }
                            Row {
                                spacing: 12
                                BrandSwitch { label: "green"; isOn: true; tint: ProTheme.green }
                                BrandSwitch { label: "orange"; isOn: true; tint: ProTheme.orange }
                                BrandSwitch { label: "red"; isOn: true; tint: ProTheme.playheadRed }
                                BrandSwitch { label: "off"; isOn: false; tint: ProTheme.green }
                            }
                        }
                        ProCard {
                            ProSectionTitle { text: "BUTTONS" }
                            Column {
                                width: parent.width; spacing: 8
                                ProWideButton { title: "Configure automatically"; tint: ProTheme.accentText }
                                ProWideButton { title: "Choose folder"; borderOnly: true }
                                ProWideButton { title: "Reset"; tint: ProTheme.orange }
                            }
                        }
                        ProCard {}
                    }
                    ColumnLayout {
                        Layout.preferredWidth: 330; Layout.alignment: Qt.AlignTop; spacing: 14
                        ProCard {
                            ProSectionTitle { text: "ICONS" }
                            Grid {
                                columns: 2; columnSpacing: 12; rowSpacing: 6
                                Repeater {
                                    model: ["arrow.down.right.and.arrow.up.left",
                                            "arrow.up.and.down.and.arrow.left.and.right",
                                            "arrow.up.left.and.arrow.down.right",
                                            "checkmark.circle.fill", "exclamationmark.triangle.fill",
                                            "gearshape", "gearshape.fill", "pin", "pin.fill",
                                            "powerplug",
                                            "questionmark.circle", "questionmark.circle.fill",
                                            "rectangle.on.rectangle", "rectangle.on.rectangle.slash",
                                            "tv", "wand.and.stars", "waveform", "xmark.circle.fill"]
                                    Row {
                                        spacing: 6
                                        SymbolIcon {
                                            width: 20; height: 20; name: modelData
                                            tint: [ProTheme.accentText, ProTheme.green, ProTheme.orange,
                                                   ProTheme.textSecondary, ProTheme.playheadRed][index % 5]
                                        }
                                        ProText {
                                            width: 118; elide: Text.ElideMiddle
                                            text: modelData; pointSize: 10.5
                                            color: ProTheme.textSecondary
                                            anchors.verticalCenter: parent.verticalCenter
                                        }
                                    }
                                }
                            }
                        }
                        ProCard {
                            ProSectionTitle { text: "APPLICATION ICON" }
                            Row {
                                spacing: 12
                                AppIcon { width: 64; height: 64 }
                                AppIcon { width: 34; height: 34 }
                                AppIcon { width: 20; height: 20 }
                            }
                        }
                    }
                }
            })",
                                  size);
    },
}};

}  // namespace
}  // namespace qv::snap
