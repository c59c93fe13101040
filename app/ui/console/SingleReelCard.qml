// The single-reel source card (fewer than two reels; also the console's empty state): the
// "Load video(s)…" button, the divider while a reel is loaded, the film symbol with the loaded
// reel's name or "No source" and the first reel's remove button, then the loaded reel's
// characteristic rows.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

ProCard {
    id: card
    required property SourceCardController controller

    Item {
        width: parent.width
        height: loadButton.implicitHeight + 8
        OutlinedTextButton {
            id: loadButton
            objectName: "loadVideoButton"
            symbol: "plus"
            title: card.controller.loadLabel
            onClicked: card.controller.loadVideo()
        }
    }

    Item {
        objectName: "singleDivider"
        visible: card.controller.showDivider
        width: parent.width
        height: 1 + 8
        Rectangle {
            width: parent.width
            height: 1
            color: ProTheme.border
        }
    }

    Item {
        width: parent.width
        implicitHeight: Math.max(nameText.implicitHeight, removeButton.implicitHeight)
        SymbolIcon {
            id: filmIcon
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            name: "film"
            tint: ProTheme.textSecondary
        }
        ProText {
            id: nameText
            objectName: "singleName"
            x: filmIcon.width + 7
            width: parent.width - x - (removeButton.visible ? removeButton.width + 7 : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: card.controller.loadedName
            pointSize: 14
            weight: Font.Medium
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        SymbolButton {
            id: removeButton
            objectName: "singleRemoveButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: card.controller.showRemoveFirst
            symbol: "xmark.circle.fill"
            tint: ProTheme.playheadRed
            text: card.controller.removeHint
            onClicked: card.controller.removeFirstReel()
        }
    }

    Item {
        objectName: "singleDetails"
        visible: card.controller.showDetails
        width: parent.width
        height: visible ? detailRows.implicitHeight + 9 : 0
        ReelDetailRows {
            id: detailRows
            y: 9
            width: parent.width
            details: card.controller.singleDetails
            editLabel: card.controller.editLabel
            onEditClicked: card.controller.editFocusedStart()
        }
    }
}
