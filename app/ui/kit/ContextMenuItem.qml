// An item of a ContextMenu: its text at 13, highlighted in the accent colour under the pointer.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

MenuItem {
    id: entry
    implicitHeight: 26
    contentItem: ProText {
        text: entry.text
        leftPadding: 10
        rightPadding: 10
        pointSize: 13
        color: entry.highlighted ? ProTheme.accentText : ProTheme.textPrimary
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 4
        color: entry.highlighted ? ProTheme.accent : "transparent"
    }
}
