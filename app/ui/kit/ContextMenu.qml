// The kit's context menu: a panel-coloured rounded box of ContextMenuItems.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Menu {
    padding: 4
    background: Rectangle {
        implicitWidth: 210
        radius: 6
        color: ProTheme.panel
        border.color: ProTheme.border
    }
}
