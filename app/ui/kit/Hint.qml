// Gives the control inside it a hover hint. The hint's handlers sit on this wrapper, above the
// control, and only watch: the control keeps its hover and its clicks, and a disabled control
// keeps its hint.
import QtQuick
import Quorvelle.Ui

Item {
    id: hint
    property alias text: modifier.text
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }

    HoverHintModifier {
        id: modifier
        coordinator: HintCoordinator
        target: hint
    }

    Item {
        anchors.fill: parent
        z: 1
        HoverHandler {
            onHoveredChanged: modifier.hoverChanged(hovered)
        }
        // Watches presses without taking them: the control underneath still gets its click.
        PointHandler {
            onActiveChanged: if (active) modifier.tapped()
        }
    }

    HintBubble {
        objectName: "hintBubble"
        z: 2
        visible: modifier.showing
        text: modifier.text
        frame: modifier.bubbleFrame
    }

    onVisibleChanged: if (!visible) modifier.disappeared()
}
