// The badge after the codec's name: whether the codec scrubs well, in the colours the source
// card's controller gives, with the kit's tooltip (not the hover hint).
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Item {
    id: badge
    property string text
    property color textColor
    property color background
    property string tooltip

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 2

    SmoothRect {
        anchors.fill: parent
        radius: 5
        fillColor: badge.background
    }
    ProText {
        id: label
        objectName: "codecBadgeText"
        anchors.centerIn: parent
        text: badge.text
        pointSize: 11.5
        weight: Font.Medium
        color: badge.textColor
    }
    HoverHandler {
        id: hover
    }
    ProToolTip {
        objectName: "codecBadgeTooltip"
        visible: hover.hovered
        delay: 500
        text: badge.tooltip
    }
}
