// The console window's root view: the header bar, a divider, the preview column and the control
// column side by side, a divider and the footer bar, on the background colour, inside the
// window's hint container and, outermost, its hint layer. Texts, colours and rules come from the
// controller.
//
// Slots that the console's other views fill (each empty until then):
// - previewPane: the preview column's content (padding 14, 8 between its items); it takes all
//   the room that the control column leaves, and lays the transportRow in its own rows. Given a
//   previewController, it is the console's PreviewPane;
// - transportRow: the console's TransportRow (follow pill and live timecode) unless given;
// - controlPane: the control column's content, in a scroll view exactly 300 wide; the console's
//   ControlPane unless given, with `sourceCard` at its top (the console's SourceCards given a
//   sourceCardController);
// - footerReadouts: the footer's read-outs (a row, 18 between items) and their refresh task,
//   which runs while the footer is shown; its root has a `playing` property that receives
//   whether the reel router plays (false without a router). The console's ConsoleFooter unless
//   given.
//
// The console's sheets come up over it through the controller's presentation; each time the view
// comes on screen it tells the controller (the appearance handler).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvelle.Ui

HintLayer {
    id: root
    required property ProConsoleController controller

    // Behind the built-in preview pane; without it the previewPane slot stays empty.
    property ConsolePreviewController previewController: null
    property Component previewPane: previewController ? builtInPreviewPane : null
    property Component transportRow: builtInTransportRow
    property Component controlPane: builtInControlPane
    // Behind the built-in source cards; without it the sourceCard slot stays empty.
    property SourceCardController sourceCardController: null
    // The source card at the top of the built-in control pane.
    property Component sourceCard: sourceCardController ? builtInSourceCards : null
    property Component footerReadouts: builtInFooter

    readonly property bool onScreen: Window.visibility !== Window.Hidden
    onOnScreenChanged: if (onScreen) controller.noteAppeared()
    Component.onCompleted: if (onScreen) controller.noteAppeared()
    Component {
        id: builtInControlPane
        ControlPane {
            controller: root.controller
            sourceCard: root.sourceCard
        }
    }
    Component {
        id: builtInSourceCards
        SourceCards {
            controller: root.sourceCardController
        }
    }
    Component {
        id: builtInFooter
        ConsoleFooter {
            presenter: root.controller.footer
        }
    }
    Component {
        id: builtInTransportRow
        TransportRow {
            controller: root.controller
        }
    }
    Component {
        id: builtInPreviewPane
        PreviewPane {
            controller: root.previewController
            transportRow: root.transportRow
        }
    }

    component Divider: Rectangle {
        color: ProTheme.border
        implicitWidth: 1
        implicitHeight: 1
    }

    Rectangle {
        anchors.fill: parent
        color: ProTheme.bg
    }

    HintContainer {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            ConsoleHeader {
                objectName: "consoleHeader"
                controller: root.controller
                Layout.fillWidth: true
            }

            Divider {
                Layout.fillWidth: true
            }

            RowLayout {
                objectName: "middleRow"
                spacing: 0
                Layout.fillWidth: true
                Layout.fillHeight: true

                Item {
                    objectName: "previewColumn"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 8

                        Loader {
                            objectName: "previewPaneSlot"
                            sourceComponent: root.previewPane
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.alignment: Qt.AlignTop | Qt.AlignLeft
                        }
                    }
                }

                Divider {
                    Layout.fillHeight: true
                }

                ScrollView {
                    id: controlColumn
                    objectName: "controlColumn"
                    Layout.preferredWidth: 300
                    Layout.minimumWidth: 300
                    Layout.maximumWidth: 300
                    Layout.fillHeight: true
                    contentWidth: availableWidth
                    // The style's own bars, named for screen readers; the column never scrolls
                    // sideways.
                    ScrollBar.vertical: ScrollBar {
                        parent: controlColumn
                        x: controlColumn.mirrored ? 0 : controlColumn.width - width
                        y: controlColumn.topPadding
                        height: controlColumn.availableHeight
                        active: controlColumn.ScrollBar.horizontal.active
                        policy: ScrollBar.AsNeeded
                        Accessible.name: "Controls"
                    }
                    ScrollBar.horizontal: ScrollBar {
                        policy: ScrollBar.AlwaysOff
                        visible: false
                        Accessible.ignored: true
                    }

                    // Tab moves the column with the focus.
                    FocusInView {
                        flickable: controlColumn.contentItem
                    }

                    Loader {
                        objectName: "controlPaneSlot"
                        width: controlColumn.availableWidth
                        sourceComponent: root.controlPane
                    }
                }
            }

            Divider {
                Layout.fillWidth: true
            }

            Rectangle {
                objectName: "footerBar"
                color: ProTheme.chrome
                Layout.fillWidth: true
                implicitHeight: footerRow.implicitHeight + 16

                RowLayout {
                    id: footerRow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 18

                    Loader {
                        id: footerReadouts
                        objectName: "footerReadoutsSlot"
                        sourceComponent: root.footerReadouts
                        Layout.fillWidth: true

                        Binding {
                            target: footerReadouts.item
                            property: "playing"
                            value: root.controller.footerPlaying
                            when: footerReadouts.item !== null
                        }
                    }
                }
            }
        }
    }

    SheetHost {
        presentation: root.controller.sheets
    }
}
