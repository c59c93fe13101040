// A plain button that shows one symbol at `size` points in `tint`, with a hover hint. Only the
// button is disabled by `buttonEnabled`: the hint stays.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Hint {
    id: root
    property string symbol
    property color tint: ProTheme.textSecondary
    property real size: 14.5
    property bool buttonEnabled: true
    // The name screen readers say: the hint unless given.
    property string accessibleName: text
    signal clicked()

    implicitWidth: size + 2
    implicitHeight: size + 2

    AbstractButton {
        width: root.size + 2
        height: root.size + 2
        padding: 0
        // Reached with Tab (a click leaves the focus where it is); Space presses it.
        focusPolicy: Qt.TabFocus
        FocusRing {}
        enabled: root.buttonEnabled
        Accessible.name: root.accessibleName
        background: Item {}
        contentItem: SymbolIcon {
            name: root.symbol
            tint: root.tint
            opacity: root.buttonEnabled ? 1 : 0.4
        }
        onClicked: root.clicked()
        PointingHandCursor {}
    }
}
