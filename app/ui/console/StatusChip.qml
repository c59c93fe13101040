// A status chip of the console's header: a symbol in its colour, then the content, 6 apart,
// vertically centred; the content's texts keep the kit's 13-point size.
import QtQuick
import QtQuick.Layouts
import Quorvelle.Ui

RowLayout {
    id: chip
    property string icon
    property color iconColor
    // What the chip says, read as one status by screen readers (its texts stay in the tree too).
    property string spokenStatus

    spacing: 6
    Accessible.role: Accessible.StatusBar
    Accessible.name: spokenStatus

    SymbolIcon {
        objectName: chip.objectName + "Icon"
        name: chip.icon
        tint: chip.iconColor
        Layout.preferredWidth: 15
        Layout.preferredHeight: 15
    }
}
