// The pointing hand over the item it is placed in, the arrow again when the mouse leaves. An
// empty item laid over its parent, above the parent's children (whose own cursor, such as a
// MouseArea's arrow, would otherwise win), holding a hover handler: it takes no events, so
// clicks, drags, scrolling and hover reach the items underneath.
//   Rectangle { MouseArea { ... } PointingHandCursor {} }
import QtQuick
import Quorvelle.Ui

Item {
    readonly property alias hovered: handler.hovered

    anchors.fill: parent
    z: 1000
    Accessible.ignored: true

    HoverHandler {
        id: handler
        cursorShape: Qt.PointingHandCursor
    }
}
