// The offline reels card: the warning symbol, the count and "Relink…"; the explanation; a
// divider; one row per offline reel (file name, middle-elided, with the whole name as its hint;
// the reason; the start timecode; the remove button).
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

ProCard {
    id: card
    required property SourceCardController controller

    Item {
        width: parent.width
        implicitHeight: Math.max(titleText.implicitHeight, relinkButton.implicitHeight)
        SymbolIcon {
            id: warningIcon
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            name: "exclamationmark.triangle.fill"
            tint: ProTheme.orange
        }
        ProText {
            id: titleText
            objectName: "offlineTitle"
            x: warningIcon.width + 7
            anchors.verticalCenter: parent.verticalCenter
            text: card.controller.offlineTitle
            pointSize: 14
            weight: Font.Medium
        }
        OutlinedTextButton {
            id: relinkButton
            objectName: "relinkButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            title: card.controller.relinkLabel
            pointSize: 12
            onClicked: card.controller.relink()
        }
    }

    ProText {
        objectName: "offlineExplanation"
        topPadding: 5
        width: parent.width
        text: card.controller.offlineExplanation
        pointSize: 11.5
        color: ProTheme.textSecondary
        wrapMode: Text.WordWrap
    }

    Item {
        width: parent.width
        height: 17
        Rectangle {
            y: 8
            width: parent.width
            height: 1
            color: ProTheme.border
        }
    }

    Column {
        width: parent.width
        spacing: 7
        Repeater {
            model: card.controller.offlineReels
            delegate: Item {
                id: row
                required property string path
                required property string fileName
                required property string reasonText
                required property string startText
                objectName: "offlineRow_" + fileName
                width: parent.width
                implicitHeight: Math.max(nameColumn.implicitHeight, removeButton.implicitHeight)

                SymbolIcon {
                    id: rowFilm
                    anchors.verticalCenter: parent.verticalCenter
                    width: 15
                    height: 15
                    name: "film"
                    tint: ProTheme.textSecondary
                    opacity: 0.5
                }
                Column {
                    id: nameColumn
                    x: rowFilm.width + 7
                    width: parent.width - x - startLabel.implicitWidth - removeButton.width - 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 1
                    Hint {
                        width: nameColumn.width
                        implicitHeight: nameText.implicitHeight
                        text: row.fileName
                        ProText {
                            id: nameText
                            objectName: "offlineName"
                            width: nameColumn.width
                            text: row.fileName
                            pointSize: 12.5
                            color: ProTheme.textSecondary
                            maximumLineCount: 1
                            elide: Text.ElideMiddle
                        }
                    }
                    ProText {
                        objectName: "offlineReason"
                        width: nameColumn.width
                        wrapMode: Text.WordWrap
                        text: row.reasonText
                        pointSize: 11
                        color: ProTheme.orange
                    }
                }
                ProText {
                    id: startLabel
                    objectName: "offlineStart"
                    anchors.right: removeButton.left
                    anchors.rightMargin: 7
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.startText
                    pointSize: 12
                    mono: true
                    color: ProTheme.textSecondary
                }
                SymbolButton {
                    id: removeButton
                    objectName: "offlineRemoveButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    size: 13
                    symbol: "xmark.circle.fill"
                    tint: ProTheme.textSecondary
                    text: card.controller.removeOfflineHint
                    onClicked: card.controller.removeOffline(row.path)
                }
            }
        }
    }
}
