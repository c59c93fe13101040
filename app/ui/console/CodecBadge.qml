// The badge after the codec's name: whether the codec scrubs well, in the colours the source
// card's controller gives, with the system tooltip (not the hover hint).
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
    ToolTip {
        objectName: "codecBadgeTooltip"
        visible: hover.hovered
        delay: 500
        contentItem: ProText {
            text: badge.tooltip
            pointSize: 11.5
            wrapMode: Text.WordWrap
        }
    }
}
