// The pop-out video window's content: the session's picture fitted to its aspect on black, two
// round buttons in the top right corner (always on top, full screen) and, on a secondary click
// anywhere, the menu Pop In / full screen / always on top. Texts, icons and the aspect come from
// the controller.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Rectangle {
    id: root
    required property PopoutVideoController controller

    color: "black"

    PreviewGlView {
        id: preview
        objectName: "popoutPreview"
        label: "popout"
        preferredFramesPerSecond: 60
        colorSpaceName: root.controller.colorSpaceName
        anchors.centerIn: parent
        width: Math.min(root.width, root.height * root.controller.aspect)
        height: width / root.controller.aspect
        Component.onCompleted: root.controller.attachPreview(preview)
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: menu.popup(point.position)
    }

    Row {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 10
        spacing: 8

        PopoutRoundButton {
            objectName: "pinHint"
            buttonName: "pinButton"
            symbol: root.controller.pinIcon
            text: root.controller.pinHelp
            onClicked: root.controller.togglePinned()
        }
        PopoutRoundButton {
            objectName: "fullscreenHint"
            buttonName: "fullscreenButton"
            symbol: root.controller.fullscreenIcon
            text: root.controller.fullscreenHelp
            onClicked: root.controller.toggleFullscreen()
        }
    }

    ContextMenu {
        id: menu
        objectName: "contextMenu"

        ContextMenuItem {
            objectName: "popInEntry"
            text: root.controller.popInMenuText
            onTriggered: root.controller.popIn()
        }
        ContextMenuItem {
            objectName: "fullscreenEntry"
            text: root.controller.fullscreenMenuText
            onTriggered: root.controller.toggleFullscreen()
        }
        ContextMenuItem {
            objectName: "pinEntry"
            text: root.controller.pinMenuText
            onTriggered: root.controller.togglePinned()
        }
    }
}
