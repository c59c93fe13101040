// A hover hint's bubble: at most three lines of plain text on the chrome colour. It never takes
// the pointer. Its frame (size and place) comes from the hint geometry.
import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvelle.Ui

Item {
    id: bubble
    property string text
    property rect frame

    x: frame.x
    y: frame.y
    width: frame.width
    height: frame.height
    enabled: false

    RectangularGlow {
        anchors.fill: background
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        glowRadius: 4
        spread: 0
        cornerRadius: 6 + glowRadius
        color: Qt.rgba(0, 0, 0, 0.45)
    }
    SmoothRect {
        id: background
        anchors.fill: parent
        radius: 6
        fillColor: ProTheme.chrome
        strokeColor: Qt.rgba(1, 1, 1, 0.18)
    }
    ProText {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 5
        anchors.bottomMargin: 5
        text: bubble.text
        pointSize: 11.5
        color: ProTheme.textPrimary
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }
}
