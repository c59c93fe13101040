// The drag of one placement target: once the pointer has moved 10 pixels it passes the press
// and current positions, in the overlay's coordinates, to the controller at every change, and
// tells it when the drag ends. It moves no item itself.
import QtQuick
import Quorvelle.Ui

DragHandler {
    id: drag
    required property PlacementController controller
    required property Item space
    required property int placementTarget

    target: null
    dragThreshold: 10

    function report() {
        controller.dragChanged(placementTarget, space.mapFromItem(null, centroid.scenePressPosition),
                               space.mapFromItem(null, centroid.scenePosition))
    }

    onActiveChanged: active ? report() : controller.dragEnded(placementTarget)
    onCentroidChanged: if (active) report()
}
