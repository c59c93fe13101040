// The settings window's root view, a stand-in until the settings view comes: the window's
// background and its name.
import QtQuick
import Quorvelle.Ui

Rectangle {
    color: ProTheme.bg

    ProText {
        objectName: "settingsTitle"
        anchors.centerIn: parent
        text: "Settings"
        pointSize: 17
        weight: Font.DemiBold
    }
}
