// One reel's card among the multi-reel source cards: the fold button (film symbol, name, start,
// chevron), the learn and remove buttons, and the characteristic rows while unfolded. A
// delegate of the controller's ReelCardsModel.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

ProCard {
    id: card
    required property SourceCardController controller
    required property string reelId
    required property string name
    required property string startText
    required property bool expanded
    required property string chevron
    required property string foldHint
    required property string learnHint
    required property string foldName
    required property string learnName
    required property string removeName
    required property var details

    objectName: "reelCard_" + name

    Item {
        width: parent.width
        implicitHeight: Math.max(foldButton.implicitHeight, learnButton.implicitHeight)

        Hint {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: card.foldHint
            AbstractButton {
                id: foldButton
                objectName: "foldButton"
                Accessible.name: card.foldName
                width: card.width - 2 * card.padding - learnButton.width - removeButton.width - 14
                implicitHeight: titleColumn.implicitHeight
                padding: 0
                // Reached with Tab (a click leaves the focus where it is); Space presses it.
                focusPolicy: Qt.TabFocus
                FocusRing {}
                background: Item {}
                onClicked: card.controller.toggleFold(card.reelId)
                contentItem: Item {
                    SymbolIcon {
                        id: filmIcon
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        name: "film"
                        tint: ProTheme.textSecondary
                    }
                    Column {
                        id: titleColumn
                        x: filmIcon.width + 7
                        width: parent.width - x - chevronIcon.width - 7
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        ProText {
                            objectName: "reelName"
                            width: parent.width
                            text: card.name
                            pointSize: 14
                            weight: Font.Medium
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                        ProText {
                            objectName: "reelStart"
                            text: card.startText
                            pointSize: 12
                            mono: true
                            color: ProTheme.textSecondary
                        }
                    }
                    SymbolIcon {
                        id: chevronIcon
                        objectName: "reelChevron"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12.5
                        height: 12.5
                        name: card.chevron
                        tint: ProTheme.textSecondary
                    }
                }
                PointingHandCursor {}
            }
        }
        SymbolButton {
            id: learnButton
            objectName: "learnReelButton"
            anchors.right: removeButton.left
            anchors.rightMargin: 7
            anchors.verticalCenter: parent.verticalCenter
            symbol: "waveform.circle.fill"
            tint: ProTheme.accentText
            text: card.learnHint
            accessibleName: card.learnName
            buttonEnabled: card.controller.learnEnabled
            onClicked: card.controller.learnReel(card.reelId)
        }
        SymbolButton {
            id: removeButton
            objectName: "removeReelButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            symbol: "xmark.circle.fill"
            tint: ProTheme.playheadRed
            text: card.controller.removeHint
            accessibleName: card.removeName
            onClicked: card.controller.removeReel(card.reelId)
        }
    }

    Item {
        objectName: "reelDetails"
        visible: card.expanded
        width: parent.width
        height: visible ? detailRows.implicitHeight + 9 : 0
        ReelDetailRows {
            id: detailRows
            y: 9
            width: parent.width
            details: card.details
            editLabel: card.controller.editLabel
            onEditClicked: card.controller.editStart(card.reelId)
        }
    }
}
