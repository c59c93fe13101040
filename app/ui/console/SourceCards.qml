// The console's source card: the single-reel card while fewer than two reels are placed, else
// one card per reel and "Add reel…"; the offline card below while reels are offline; 12 apart.
// The control column hosts it with its SourceCardController.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Column {
    id: cards
    required property SourceCardController controller

    width: parent ? parent.width : implicitWidth
    spacing: 12

    SingleReelCard {
        objectName: "singleReelCard"
        visible: !cards.controller.multiReel
        controller: cards.controller
    }

    Column {
        objectName: "multiReelCards"
        visible: cards.controller.multiReel
        width: cards.width
        spacing: 12
        Repeater {
            model: cards.controller.reelCards
            delegate: ReelSourceCard {
                controller: cards.controller
            }
        }
        OutlinedTextButton {
            objectName: "addReelButton"
            width: cards.width
            centred: true
            symbol: "plus"
            title: cards.controller.addReelLabel
            pointSize: 13
            cornerRadius: 8
            leftPadding: 0
            rightPadding: 0
            topPadding: 7
            bottomPadding: 7
            onClicked: cards.controller.loadVideo()
        }
    }

    OfflineReelsCard {
        objectName: "offlineCard"
        visible: cards.controller.showOffline
        controller: cards.controller
    }
}
