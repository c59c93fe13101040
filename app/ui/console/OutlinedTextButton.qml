// The console's secondary text button: an optional symbol and the title 6 apart, in a plain
// button outlined by a 1-point white stroke at 16 % opacity with continuous corners.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

AbstractButton {
    id: button
    property string title
    property string symbol
    property real pointSize: 12.5
    property real cornerRadius: 6
    // The label centred in the whole width given, rather than hugging its label.
    property bool centred: false

    leftPadding: 9
    rightPadding: 9
    topPadding: 3
    bottomPadding: 3
    // Reached with Tab (a click leaves the focus where it is); Space presses it.
    focusPolicy: Qt.TabFocus
    FocusRing {}

    Accessible.name: title

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        Row {
            id: label
            anchors.horizontalCenter: button.centred ? parent.horizontalCenter : undefined
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            SymbolIcon {
                visible: button.symbol !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: button.pointSize
                height: button.pointSize
                name: button.symbol
                tint: ProTheme.textPrimary
            }
            ProText {
                objectName: "outlinedButtonTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: button.title
                pointSize: button.pointSize
            }
        }
    }
    background: Item {
        SmoothRect {
            anchors.fill: parent
            anchors.margins: -overhang
            radius: button.cornerRadius
            strokeWidth: 1
            strokeColor: Qt.rgba(1, 1, 1, 0.16)
        }
    }
    PointingHandCursor {}
}
