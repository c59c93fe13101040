// A card: its children stacked with no gap, leading-aligned, 11 points of padding all round, on
// a panel-filled rectangle with continuous corners of radius 10 and a centred 1-point outline.
// It takes the full width offered (its layout cell, else its parent's width).
import QtQuick
import Quorvelle.Ui
import QtQuick.Layouts

Item {
    id: card
    default property alias content: stack.data
    readonly property real padding: 11

    width: parent ? parent.width : implicitWidth
    implicitWidth: stack.implicitWidth + 2 * padding
    implicitHeight: stack.implicitHeight + 2 * padding
    Layout.fillWidth: true

    SmoothRect {
        objectName: "cardBackground"
        anchors.fill: parent
        anchors.margins: -overhang
        radius: 10
        fillColor: ProTheme.panel
        strokeColor: ProTheme.border
        strokeWidth: 1
    }

    Column {
        id: stack
        spacing: 0
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
    }
}
