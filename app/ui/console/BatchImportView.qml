// The batch-import sheet, 645 wide on `panel`: the header (title and note), a divider, the rows
// in a scroll area at most 440 tall on `bg` (1 apart, so `bg` draws a hairline between rows), a
// divider and the footer (the count, Cancel on Escape, Import on Return, disabled without rows).
// A row: the file name (middle-elided, keeping its extension) over the info line, the timecode
// field in its outlined box on the right, and at most one message line; a refused row is tinted
// red and its box outlined in red. Return in a field imports like the button (the field takes the
// key, so the sheet's Return does not fire too). Texts and rules come from the presenter.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvelle.Ui

Rectangle {
    id: sheet
    required property BatchImportPresenter presenter

    width: presenter.sheetWidth
    implicitWidth: presenter.sheetWidth
    implicitHeight: content.implicitHeight
    color: ProTheme.panel

    // Off once the sheet is put away, so a view on its way out never shares the keys.
    Shortcut {
        sequence: "Escape"
        enabled: sheet.visible
        onActivated: sheet.presenter.cancel()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.visible && sheet.presenter.importEnabled
        onActivated: sheet.presenter.primary()
    }

    component FooterButton: DialogButton {
        Layout.fillWidth: false
        width: implicitWidth
        leftPadding: 14
        rightPadding: 14
        opacity: enabled ? 1 : 0.4
    }

    Column {
        id: content
        width: parent.width

        Column {
            x: 16
            width: parent.width - 32
            topPadding: 16
            bottomPadding: 16
            spacing: 4

            ProText {
                objectName: "batchTitle"
                text: sheet.presenter.title
                pointSize: 16.5
                weight: Font.DemiBold
            }
            ProText {
                objectName: "batchNote"
                width: parent.width
                text: sheet.presenter.note
                pointSize: 13
                color: ProTheme.textSecondary
                wrapMode: Text.Wrap
            }
        }

        DialogDivider {}

        Flickable {
            id: scroller
            objectName: "batchRowList"
            width: parent.width
            height: Math.min(rowStack.implicitHeight, sheet.presenter.listMaxHeight)
            contentWidth: width
            contentHeight: rowStack.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AlwaysOn
                visible: scroller.contentHeight > scroller.height
            }

            Rectangle {
                width: scroller.width
                height: Math.max(rowStack.implicitHeight, scroller.height)
                color: ProTheme.bg
            }

            Column {
                id: rowStack
                width: scroller.width
                spacing: 1

                Repeater {
                    model: sheet.presenter.rows

                    Rectangle {
                        id: row
                        required property string rowId
                        required property string name
                        required property string info
                        required property string tcText
                        required property bool dropFrame
                        required property string message
                        required property color messageColor
                        required property bool refused

                        objectName: "batchRow"
                        width: rowStack.width
                        implicitHeight: rowContent.implicitHeight + 18
                        height: implicitHeight
                        color: "transparent"

                        Rectangle {
                            objectName: "refusedTint"
                            anchors.fill: parent
                            color: ProTheme.playheadRed
                            opacity: 0.08
                            visible: row.refused
                        }

                        Column {
                            id: rowContent
                            x: 14
                            y: 9
                            width: parent.width - 28
                            spacing: 4

                            RowLayout {
                                width: parent.width
                                spacing: 10

                                Column {
                                    spacing: 1
                                    Layout.fillWidth: true

                                    ProText {
                                        objectName: "rowName"
                                        width: parent.width
                                        text: row.name
                                        pointSize: 13.5
                                        weight: Font.Medium
                                        maximumLineCount: 1
                                        elide: Text.ElideMiddle
                                    }
                                    ProText {
                                        objectName: "rowInfo"
                                        text: row.info
                                        pointSize: 11.5
                                        color: ProTheme.textSecondary
                                    }
                                }

                                SmoothRect {
                                    objectName: "rowTimecodeBox"
                                    Layout.preferredWidth: 108 + 8
                                    Layout.preferredHeight: 22
                                    radius: 5
                                    fillColor: ProTheme.bg
                                    strokeWidth: 1
                                    strokeColor: row.refused ? ProTheme.playheadRed
                                                             : Qt.rgba(1, 1, 1, 0.16)
                                    clip: true

                                    TimecodeField {
                                        objectName: "rowTimecodeField"
                                        x: 4
                                        width: 108
                                        height: 22
                                        value: row.tcText
                                        dropFrame: row.dropFrame
                                        onValueEdited: (text) => sheet.presenter.editTimecode(row.rowId, text)
                                        onSubmitted: sheet.presenter.primary()
                                    }
                                }
                            }
                            ProText {
                                objectName: "rowMessage"
                                visible: row.message !== ""
                                text: row.message
                                pointSize: 12
                                color: row.messageColor
                            }
                        }
                    }
                }
            }
        }

        DialogDivider {}

        RowLayout {
            x: 14
            width: parent.width - 28
            height: implicitHeight + 28
            spacing: 8

            ProText {
                objectName: "batchCount"
                text: sheet.presenter.countText
                pointSize: 12.5
                color: ProTheme.textSecondary
            }
            Item {
                Layout.fillWidth: true
            }
            FooterButton {
                objectName: "batchCancel"
                primary: false
                title: sheet.presenter.secondaryLabel
                onClicked: sheet.presenter.cancel()
            }
            FooterButton {
                objectName: "batchImport"
                primary: true
                title: sheet.presenter.importLabel
                enabled: sheet.presenter.importEnabled
                onClicked: sheet.presenter.primary()
            }
        }
    }
}
