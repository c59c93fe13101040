// A status chip of the console's header: a symbol in its colour, then the content, 6 apart,
// vertically centred; the content's texts keep the kit's 13-point size.
import QtQuick
import QtQuick.Layouts
import Quorvelle.Ui

RowLayout {
    id: chip
    property string icon
    property color iconColor

    spacing: 6

    SymbolIcon {
        objectName: chip.objectName + "Icon"
        name: chip.icon
        tint: chip.iconColor
        Layout.preferredWidth: 15
        Layout.preferredHeight: 15
    }
}
