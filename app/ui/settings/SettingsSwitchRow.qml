// A settings row: the caption at 12.5 in textSecondary, a flexible space and a 34 × 20 switch
// named like the caption, the whole row carrying a hover hint.
import QtQuick
import Quorvelle.Ui

Hint {
    id: row
    property alias caption: captionText.text
    property alias isOn: toggle.isOn
    property alias switchName: toggle.objectName
    signal toggleRequested()

    width: parent ? parent.width : implicitWidth
    height: Math.max(captionText.implicitHeight, toggle.height)

    Item {
        width: row.width
        height: row.height

        ProText {
            id: captionText
            anchors.verticalCenter: parent.verticalCenter
            pointSize: 12.5
            color: ProTheme.textSecondary
        }
        BrandSwitch {
            id: toggle
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 34
            height: 20
            inset: 2
            label: captionText.text
            tint: ProTheme.accent
            onToggleRequested: row.toggleRequested()
        }
    }
}
