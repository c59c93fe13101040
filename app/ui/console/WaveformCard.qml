// The console's waveform card content (the control column puts it in a ProCard): the
// "WAVEFORM" title, the session-look checkbox, the band stack (panel 1, 10 of space, panel 2)
// with the round swap button over it, the six look rows (disabled as one group while both bands
// are hidden), a divider and Clear Waveform. Panel 1 reports its bottom edge in the stack's
// coordinates after each layout; the controller places the swap button from it.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Column {
    id: card
    required property WaveformCardController controller

    width: parent ? parent.width : implicitWidth
    spacing: 0

    ProSectionTitle {
        objectName: "waveformTitle"
        text: "WAVEFORM"
    }

    Hint {
        text: "Off keeps your own colours and sizes. Names and buses always follow the session."

        AbstractButton {
            id: importLook
            objectName: "importLookCheckbox"
            implicitWidth: checkRow.implicitWidth
            implicitHeight: checkRow.implicitHeight
            padding: 0
            // Reached with Tab (a click leaves the focus where it is); Space presses it.
            focusPolicy: Qt.TabFocus
            FocusRing {}
            background: null
            // Checkable for assistive technology's state (see BrandSwitch); the controller owns
            // the value.
            checkable: true
            checked: card.controller.importSessionLook
            Accessible.role: Accessible.CheckBox
            Accessible.name: checkLabel.text
            Accessible.checkable: true
            Accessible.checked: card.controller.importSessionLook
            onClicked: card.controller.toggleImportSessionLook()

            contentItem: Row {
                id: checkRow
                spacing: 6
                SmoothRect {
                    objectName: "importLookBox"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    radius: 3.5
                    fillColor: card.controller.importSessionLook ? ProTheme.accent : "transparent"
                    strokeWidth: 1
                    strokeColor: card.controller.importSessionLook ? ProTheme.accent
                                                                   : Qt.rgba(1, 1, 1, 0.35)
                    SymbolIcon {
                        anchors.centerIn: parent
                        width: 11
                        height: 11
                        visible: card.controller.importSessionLook
                        name: "checkmark"
                        tint: "white"
                    }
                }
                ProText {
                    id: checkLabel
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Restore waveform's look from session"
                    pointSize: 12
                    color: ProTheme.textSecondary
                }
            }
        }
    }

    Item { width: 1; height: 8 }

    Item {
        id: bandStack
        objectName: "waveformStack"
        width: card.width
        height: panels.implicitHeight

        // The swap button sits between the two panels in the focus chain too (Tab follows
        // reading order): it lies in the 10-point gap's slot, drawn over both panels.
        Column {
            id: panels
            width: parent.width
            spacing: 0

            BandPanel {
                id: panel1
                objectName: "band1Panel"
                presenter: card.controller.band1
                onYChanged: card.reportSwapLine()
                onHeightChanged: card.reportSwapLine()
            }
            Item {
                id: swapSlot
                width: parent.width
                height: 10
                z: 1

                Hint {
                    x: (bandStack.width - width) / 2
                    y: card.controller.swapButtonY - swapSlot.y
                    text: "Swap waveforms 1 and 2"

                    AbstractButton {
                        objectName: "swapButton"
                        width: 32
                        height: 32
                        padding: 0
                        // Reached with Tab (a click leaves the focus where it is).
                        focusPolicy: Qt.TabFocus
                        FocusRing {}
                        containmentMask: CircleMask { radius: 16 }
                        Accessible.name: "Swap waveforms 1 and 2"
                        onClicked: card.controller.swapBands()
                        background: Rectangle {
                            radius: width / 2
                            antialiasing: true
                            color: ProTheme.bg
                            border.width: 1
                            border.color: ProTheme.border
                        }
                        contentItem: Item {
                            SymbolIcon {
                                anchors.centerIn: parent
                                width: 15
                                height: 15
                                name: "arrow.up.arrow.down"
                                tint: ProTheme.textSecondary
                            }
                        }
                    }
                }
            }
            BandPanel {
                objectName: "band2Panel"
                presenter: card.controller.band2
            }
        }
    }

    Item { width: 1; height: 14 }

    Column {
        objectName: "lookControls"
        width: card.width
        spacing: 0
        enabled: card.controller.lookControlsEnabled

        SliderRow {
            objectName: "lookaheadRow"
            presenter: card.controller.lookaheadRow
        }
        SliderRow {
            objectName: "playheadPositionRow"
            presenter: card.controller.playheadPositionRow
        }
        SliderRow {
            objectName: "playheadWidthRow"
            presenter: card.controller.playheadWidthRow
        }
        SliderRow {
            objectName: "outlineRow"
            presenter: card.controller.outlineRow
        }
        SliderRow {
            objectName: "backgroundRow"
            presenter: card.controller.backgroundRow
        }
        ColorRow {
            objectName: "playheadColorRow"
            presenter: card.controller.playheadColorRow
        }
    }

    Item { width: 1; height: 8 }
    Rectangle {
        width: card.width
        height: 1
        color: ProTheme.border
    }
    Item { width: 1; height: 8 }

    Button {
        id: clearButton
        objectName: "clearWaveformButton"
        width: card.width
        padding: 0
        topPadding: 6
        bottomPadding: 6
        // Reached with Tab (a click leaves the focus where it is); Space presses it.
        focusPolicy: Qt.TabFocus
        FocusRing {}
        enabled: card.controller.clearEnabled
        opacity: enabled ? 1 : 0.45
        Accessible.name: clearLabel.text
        onClicked: card.controller.clearWaveform()
        contentItem: Item {
            implicitHeight: clearRow.implicitHeight
            Row {
                id: clearRow
                anchors.centerIn: parent
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    name: "trash"
                    tint: ProTheme.textSecondary
                }
                ProText {
                    id: clearLabel
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Clear Waveform"
                    pointSize: 13
                    color: ProTheme.textSecondary
                }
            }
        }
        background: Item {
            SmoothRect {
                anchors.fill: parent
                anchors.margins: -overhang
                radius: 6
                strokeWidth: 1
                strokeColor: Qt.rgba(1, 1, 1, 0.16)
            }
        }
    }

    // Panel 1's bottom edge in the band stack's coordinates.
    function reportSwapLine() {
        controller.reportSwapLine(panel1.mapToItem(bandStack, 0, panel1.height).y)
    }
    Component.onCompleted: reportSwapLine()
}
