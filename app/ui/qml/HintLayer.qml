// A window's hint layer: the one active hint of this layer is drawn here, over everything inside
// it, so that no card or scroll view clips it. It takes no pointer events.
import QtQuick
import Quorvelle.Ui

Item {
    id: layer
    readonly property int hintLayerId: HintCoordinator.newLayerId()
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }

    HintBubble {
        objectName: "layerBubble"
        readonly property point origin: layer.mapToItem(null, 0, 0)
        z: 1000
        visible: HintCoordinator.activeLayer === layer.hintLayerId
        text: HintCoordinator.activeText
        readonly property rect inWindow: HintCoordinator.bubbleFrame(
            HintCoordinator.activeText, HintCoordinator.activeAnchor, layer.width)
        frame: Qt.rect(inWindow.x - origin.x, inWindow.y - origin.y, inWindow.width,
                       inWindow.height)
    }
}
