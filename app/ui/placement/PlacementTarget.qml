// One band or the timecode box on the placement overlay, bottom to top: its dashed outline
// (white 0.45, 1 pixel, dashes of 4 and gaps of 4), its body, which takes drags over the whole
// outline, and its circular handle, which takes drags within 14 pixels of its centre: a 13-pixel
// disc of grey 0.08 ringed in white 0.85, 1.5 pixels wide.
import QtQuick
import QtQuick.Shapes
import Quorvelle.Ui

Item {
    id: layer
    required property PlacementController controller
    required property Item space
    required property rect outline
    required property point handlePoint
    required property int bodyTarget
    required property int handleTarget

    anchors.fill: parent

    Shape {
        objectName: layer.objectName + "Outline"
        anchors.fill: parent
        ShapePath {
            strokeColor: Qt.rgba(1, 1, 1, 0.45)
            strokeWidth: 1
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            dashPattern: [4, 4]
            dashOffset: 0
            capStyle: ShapePath.FlatCap
            joinStyle: ShapePath.MiterJoin
            miterLimit: 10
            startX: layer.outline.left
            startY: layer.outline.top
            PathLine { x: layer.outline.right; y: layer.outline.top }
            PathLine { x: layer.outline.right; y: layer.outline.bottom }
            PathLine { x: layer.outline.left; y: layer.outline.bottom }
            PathLine { x: layer.outline.left; y: layer.outline.top }
        }
    }

    Item {
        objectName: layer.objectName + "Body"
        x: layer.outline.x
        y: layer.outline.y
        width: layer.outline.width
        height: layer.outline.height
        PlacementDrag {
            controller: layer.controller
            space: layer.space
            placementTarget: layer.bodyTarget
        }
    }

    Item {
        objectName: layer.objectName + "Handle"
        x: layer.handlePoint.x - 14
        y: layer.handlePoint.y - 14
        width: 28
        height: 28
        containmentMask: CircleMask { radius: 14 }

        Rectangle {
            anchors.centerIn: parent
            // The ring is centred on the 13-pixel disc's edge.
            width: 13 + 1.5
            height: width
            radius: width / 2
            antialiasing: true
            color: Qt.rgba(0.08, 0.08, 0.08, 1)
            border.color: Qt.rgba(1, 1, 1, 0.85)
            border.width: 1.5
        }

        PlacementDrag {
            controller: layer.controller
            space: layer.space
            placementTarget: layer.handleTarget
        }
    }
}
