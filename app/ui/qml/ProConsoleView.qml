// The console window's root view, a stand-in until the console's own view comes: the window's
// background and its name.
import QtQuick
import Quorvelle.Ui

Rectangle {
    color: ProTheme.bg

    ProText {
        objectName: "consoleTitle"
        anchors.centerIn: parent
        text: "Quorvelle Pro"
        pointSize: 20
        weight: Font.DemiBold
    }
}
