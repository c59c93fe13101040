// A button of the console's header: a bare symbol 18 across (the 15.5-point symbol) with a
// hover hint.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Hint {
    id: hint
    property alias symbol: icon.name
    property alias tint: icon.tint
    property alias buttonName: button.objectName
    signal clicked()

    AbstractButton {
        id: button
        padding: 1
        implicitWidth: icon.width + leftPadding + rightPadding
        implicitHeight: icon.height + topPadding + bottomPadding
        Accessible.name: hint.text
        contentItem: Item {
            SymbolIcon {
                id: icon
                objectName: button.objectName + "Icon"
                anchors.centerIn: parent
                width: 18
                height: 18
            }
        }
        onClicked: hint.clicked()
    }
}
