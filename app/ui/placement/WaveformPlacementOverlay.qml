// Guides laid over the console's preview to place the waveform bands and the timecode box by
// hand: drag a band up or down, its top handle to make it taller or flatter, the box anywhere,
// its corner handle to size it. Stacked from the bottom: band 1, band 2, the box, then the hover
// cursors, which take no clicks. Hidden targets take no drags. Everything it shows and writes
// comes from its controller.
import QtQuick
import Quorvelle.Ui

Item {
    id: overlay
    required property PlacementController controller

    Binding {
        target: overlay.controller
        property: "areaSize"
        value: Qt.size(overlay.width, overlay.height)
    }

    PlacementTarget {
        objectName: "band1"
        visible: overlay.controller.band1Visible
        controller: overlay.controller
        space: overlay
        outline: overlay.controller.band1Rect
        handlePoint: overlay.controller.band1Handle
        bodyTarget: PlacementController.Band1Body
        handleTarget: PlacementController.Band1Handle
    }

    PlacementTarget {
        objectName: "band2"
        visible: overlay.controller.band2Visible
        controller: overlay.controller
        space: overlay
        outline: overlay.controller.band2Rect
        handlePoint: overlay.controller.band2Handle
        bodyTarget: PlacementController.Band2Body
        handleTarget: PlacementController.Band2Handle
    }

    PlacementTarget {
        objectName: "timecode"
        visible: overlay.controller.tcVisible
        controller: overlay.controller
        space: overlay
        outline: overlay.controller.tcRect
        handlePoint: overlay.controller.tcCorner
        bodyTarget: PlacementController.TcBox
        handleTarget: PlacementController.TcHandle
    }

    HoverCursorItem {
        objectName: "hoverCursor"
        anchors.fill: parent
        bandRects: overlay.controller.activeBandRects
        resizePoints: overlay.controller.activeResizePoints
        tcRect: overlay.controller.activeTcRect
        tcCorner: overlay.controller.activeTcCorner
        dragging: overlay.controller.dragging
    }
}
