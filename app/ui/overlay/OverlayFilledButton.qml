// The summary's filled button ("Grant Access", "Restart Quorvelle Pro", and "OK" with its own
// size): the title in white on an `accent` rounded rectangle of radius 5 with continuous
// corners, which is also the whole area that takes clicks.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Button {
    id: button
    property alias title: button.text
    property real titlePointSize: 11.5
    // A fixed width of the title's box; 0 takes the title's own width.
    property real titleWidth: 0

    padding: 0
    topPadding: 5
    bottomPadding: 5
    leftPadding: 14
    rightPadding: 14
    focusPolicy: Qt.NoFocus

    contentItem: ProText {
        objectName: "filledButtonTitle"
        text: button.text
        width: button.titleWidth > 0 ? button.titleWidth : implicitWidth
        pointSize: button.titlePointSize
        weight: Font.Medium
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: SmoothRect {
        radius: 5
        fillColor: OverlayTheme.accent
    }
}
