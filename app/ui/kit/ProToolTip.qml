// The kit's tooltip: the system's ToolTip (which shows where a hover hint would not), drawn as
// the windows are: its text (a ProText at `pointSize`, wrapped at the window's edge) on chrome,
// outlined in border. Basic's own is a white box, on which the kit's light text cannot be read.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

ToolTip {
    id: tip
    property real pointSize: 11.5

    contentItem: ProText {
        objectName: "toolTipText"
        text: tip.text
        pointSize: tip.pointSize
        wrapMode: Text.WordWrap
    }
    background: Rectangle {
        objectName: "toolTipBackground"
        color: ProTheme.chrome
        border.color: ProTheme.border
        radius: 4
    }
}
