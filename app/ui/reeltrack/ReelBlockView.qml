// One reel on the reel track: its name and timecode span (or "MEDIA OFFLINE") on a tile, with a
// tooltip. A delegate of the track's block model; it takes no clicks, so a press on it scrubs.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Item {
    id: block
    required property string blockId
    required property string name
    required property string label
    required property string tooltip
    required property bool offline
    required property real blockX
    required property real blockWidth
    required property color fillColor
    required property color strokeColor
    required property color hatchColor
    required property color nameColor
    required property color labelColor

    objectName: "block:" + blockId
    x: blockX
    width: blockWidth
    clip: true

    ReelBlockFrame {
        anchors.fill: parent
        fillColor: block.fillColor
        strokeColor: block.strokeColor
        hatchColor: block.hatchColor
        hatched: block.offline
        dashed: block.offline
    }

    Column {
        x: 6
        width: parent.width - 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1

        Row {
            width: parent.width
            spacing: 4

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: block.offline
                name: "exclamationmark.triangle.fill"
                tint: block.labelColor
                width: 9
                height: 9
            }
            ProText {
                objectName: "blockName"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (block.offline ? 13 : 0)
                text: block.name
                pointSize: 11.5
                weight: Font.DemiBold
                color: block.nameColor
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
            }
        }
        ProText {
            objectName: "blockLabel"
            width: parent.width
            text: block.label
            pointSize: 10
            mono: true
            color: block.labelColor
            elide: Text.ElideRight
            maximumLineCount: 1
            wrapMode: Text.NoWrap
        }
    }

    HoverHandler {
        id: hover
    }

    ProToolTip {
        objectName: "blockTooltip"
        visible: hover.hovered
        delay: 500
        text: block.tooltip
        pointSize: 11
    }
}
