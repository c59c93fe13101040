// The console's header bar: the brand, the plug-in and card chips and the help and settings
// buttons in one row, 10 apart, with the version label over its bottom-right corner; padding
// 16 left and right, 10 top and bottom, on the chrome colour. A double click on the bar (the
// version label included, which takes no clicks) zooms the console's window; a single click
// does nothing.
import QtQuick
import QtQuick.Layouts
import Quorvelle.Ui

Rectangle {
    id: header
    required property ProConsoleController controller

    color: ProTheme.chrome
    implicitHeight: row.implicitHeight + 20

    MouseArea {
        objectName: "headerBackground"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onDoubleClicked: header.controller.zoom(header.Window.window)
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 10

        BrandBlock {
            controller: header.controller
        }

        Item {
            Layout.fillWidth: true
        }

        StatusChip {
            objectName: "pluginChip"
            icon: "powerplug"
            iconColor: header.controller.pluginIconColor
            spokenStatus: header.controller.pluginChipName

            ProText {
                objectName: "pluginStatus"
                text: header.controller.pluginStatusText
                color: header.controller.pluginStatusColor
            }
            SymbolIcon {
                objectName: "pluginWaveformIcon"
                visible: header.controller.pluginShowsWaveform
                name: "waveform"
                tint: header.controller.pluginWaveformColor
                Layout.preferredWidth: 15
                Layout.preferredHeight: 15
            }
            ProText {
                objectName: "pluginDetail"
                visible: header.controller.pluginShowsWaveform
                text: header.controller.pluginDetailText
                color: header.controller.pluginDetailColor
            }
        }

        StatusChip {
            objectName: "cardChip"
            icon: "tv"
            iconColor: header.controller.cardStatusColor
            spokenStatus: header.controller.cardChipName

            ProText {
                objectName: "cardStatus"
                text: header.controller.cardStatusText
                color: header.controller.cardStatusColor
            }
        }

        HeaderButton {
            objectName: "helpHint"
            buttonName: "helpButton"
            symbol: header.controller.helpIcon
            tint: header.controller.helpColor
            text: header.controller.helpHint
            onClicked: header.controller.toggleFlag(ProConsoleController.HelpVisible)
        }

        HeaderButton {
            objectName: "settingsHint"
            buttonName: "settingsButton"
            symbol: header.controller.settingsIcon
            tint: header.controller.settingsColor
            text: header.controller.settingsHint
            onClicked: header.controller.toggleFlag(ProConsoleController.SettingsVisible)
        }
    }

    ProText {
        objectName: "versionLabel"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: 10
        text: header.controller.versionLabel
        pointSize: 10
        color: ProTheme.textSecondary
    }
}
