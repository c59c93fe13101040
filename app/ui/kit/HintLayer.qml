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

    // The active hint's anchor is in this layer's coordinates, wherever the layer stands in
    // its window.
    HintBubble {
        objectName: "layerBubble"
        z: 1000
        visible: HintCoordinator.activeLayer === layer.hintLayerId
        text: HintCoordinator.activeText
        frame: HintCoordinator.bubbleFrame(HintCoordinator.activeText,
                                           HintCoordinator.activeAnchor, layer.width)
    }
}
