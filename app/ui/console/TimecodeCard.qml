// The console's timecode card content (the control column puts it in a ProCard): the
// "TIME CODE" title and a box (9 of padding, bg, radius 8, 1-point border) holding the header
// row (the expand button with the timer symbol, "Display timecode" and the chevron; the switch)
// and, while the card is expanded, the four rows, disabled while the timecode is off.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Column {
    id: card
    required property TimecodeCardController controller

    width: parent ? parent.width : implicitWidth
    spacing: 0

    ProSectionTitle {
        objectName: "timecodeTitle"
        text: "TIME CODE"
    }

    Item {
        id: box
        width: card.width
        height: boxColumn.implicitHeight + 18

        SmoothRect {
            anchors.fill: parent
            anchors.margins: -overhang
            radius: 8
            fillColor: ProTheme.bg
            strokeColor: ProTheme.border
            strokeWidth: 1
        }

        Column {
            id: boxColumn
            x: 9
            y: 9
            width: box.width - 18
            spacing: 0

            Item {
                width: boxColumn.width
                height: Math.max(expandButton.implicitHeight, timecodeSwitch.height)

                Hint {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.controller.headerHint

                    AbstractButton {
                        id: expandButton
                        objectName: "timecodeExpandButton"
                        width: boxColumn.width - timecodeSwitch.width - 7
                        implicitHeight: titleText.implicitHeight
                        padding: 0
                        // Reached with Tab (a click leaves the focus where it is); Space presses it.
                        focusPolicy: Qt.TabFocus
                        FocusRing {}
                        Accessible.role: Accessible.Button
                        Accessible.name: card.controller.headerHint
                        background: Item {}
                        onClicked: card.controller.toggleExpanded()

                        contentItem: Item {
                            SymbolIcon {
                                id: timerIcon
                                objectName: "timecodeSymbol"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 16
                                height: 16
                                name: "timer"
                                tint: card.controller.symbolTint
                            }
                            ProText {
                                id: titleText
                                x: timerIcon.width + 5
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Display timecode"
                                pointSize: 13.5
                                weight: Font.Medium
                                maximumLineCount: 1
                            }
                            SymbolIcon {
                                objectName: "timecodeChevron"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: 13
                                height: 13
                                name: card.controller.chevron
                                tint: ProTheme.textSecondary
                            }
                        }
                    }
                }
                Hint {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Show the session timecode on the picture"
                    BrandSwitch {
                        id: timecodeSwitch
                        objectName: "timecodeSwitch"
                        width: 34
                        height: 20
                        inset: 2
                        label: "Display timecode"
                        tint: ProTheme.accent
                        isOn: card.controller.timecodeOn
                        onToggleRequested: card.controller.toggleTimecode()
                    }
                }
            }

            Column {
                objectName: "timecodeSettings"
                visible: card.controller.expanded
                width: boxColumn.width
                topPadding: 6
                spacing: 4
                enabled: card.controller.timecodeOn

                SliderRow {
                    objectName: "tcVerticalRow"
                    presenter: card.controller.verticalPositionRow
                }
                SliderRow {
                    objectName: "tcHorizontalRow"
                    presenter: card.controller.horizontalPositionRow
                }
                SliderRow {
                    objectName: "tcSizeRow"
                    presenter: card.controller.sizeRow
                }
                SliderRow {
                    objectName: "tcBackgroundRow"
                    presenter: card.controller.backgroundRow
                }
            }
        }
    }
}
