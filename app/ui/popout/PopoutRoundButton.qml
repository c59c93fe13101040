// A round button of the pop-out view: a symbol 13.5 across in white 0.85, 8 of padding around
// it, on black 0.35, clipped to a circle, with a hover hint. No bezel.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Hint {
    id: hint
    property alias symbol: icon.name
    property alias buttonName: button.objectName
    signal clicked()

    AbstractButton {
        id: button
        padding: 8
        implicitWidth: icon.width + leftPadding + rightPadding
        implicitHeight: icon.height + topPadding + bottomPadding
        Accessible.name: hint.text
        background: Rectangle {
            radius: width / 2
            antialiasing: true
            color: Qt.rgba(0, 0, 0, 0.35)
        }
        contentItem: Item {
            SymbolIcon {
                id: icon
                anchors.centerIn: parent
                width: 13.5
                height: 13.5
                tint: Qt.rgba(1, 1, 1, 0.85)
            }
        }
        onClicked: hint.clicked()
    }
}
