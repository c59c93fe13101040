// The Getting Started window's root view, a stand-in until the Getting Started view comes: the
// window's name and "Done", which asks the window's owner to close it (closeRequested).
import QtQuick
import Quorvelle.Ui

Rectangle {
    id: view
    signal closeRequested()

    color: ProTheme.bg

    ProText {
        objectName: "helpTitle"
        anchors.centerIn: parent
        text: "Getting Started"
        pointSize: 17
        weight: Font.DemiBold
    }

    ProWideButton {
        objectName: "helpDone"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        title: "Done"
        onClicked: view.closeRequested()
    }
}
