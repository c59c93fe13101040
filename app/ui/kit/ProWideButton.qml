// A full-width outlined button: the title at 13 medium, centred, 6 above and below; a 1-point
// outline with continuous corners of radius 6 and no fill. The whole rectangle takes clicks
// (onClicked runs once per click). Outline and title in `tint`, or, when `borderOnly`, a white
// 0.16 outline and a textPrimary title whatever the tint. `titleColor` and `titleWeight` let
// the dialog buttons draw their titles apart from the outline.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvelle.Ui

Button {
    id: button
    property alias title: button.text
    property color tint: ProTheme.accent
    property bool borderOnly: false
    property color titleColor: borderOnly ? ProTheme.textPrimary : tint
    property int titleWeight: Font.Medium

    Accessible.role: Accessible.Button
    Accessible.name: text

    width: parent ? parent.width : implicitWidth
    Layout.fillWidth: true
    padding: 0
    topPadding: 6
    bottomPadding: 6

    contentItem: ProText {
        objectName: "wideButtonTitle"
        text: button.text
        pointSize: 13
        weight: button.titleWeight
        color: button.titleColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Item {
        SmoothRect {
            objectName: "wideButtonOutline"
            anchors.fill: parent
            anchors.margins: -overhang
            radius: 6
            strokeWidth: 1
            strokeColor: button.borderOnly ? Qt.rgba(1, 1, 1, 0.16) : button.tint
        }
    }
}
