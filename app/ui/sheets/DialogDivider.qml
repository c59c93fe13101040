// The dialog frame's divider: a separator line across the full width with a `border` layer of
// the same size laid over it.
import QtQuick
import Quorvelle.Ui

Rectangle {
    width: parent ? parent.width : 0
    height: 1
    // The platform's separator on a dark background.
    color: Qt.rgba(1, 1, 1, 0.1)

    Rectangle {
        anchors.fill: parent
        color: ProTheme.border
    }
}
