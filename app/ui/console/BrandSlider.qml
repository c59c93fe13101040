// The console's slider: a capsule track (white 0.15), the part up to the thumb's centre in
// `tint`, a mark per detent and a white thumb with a soft shadow, `thumbDiameter` tall. The
// whole control takes the pointer with no drag threshold: a press already moves the thumb, and
// every move of the pressed pointer emits `moved` with the value SliderGeometry settles (range,
// step grid, detents); the owner writes it. Nothing happens on release. No keyboard handling of
// its own: the slider row carries the accessibility adjustments.
import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvelle.Ui

Item {
    id: slider
    property real value: 0
    property real from: 0
    property real to: 1
    // 0: continuous.
    property real step: 0
    property var detents: []
    property color tint: ProTheme.accent
    property real trackHeight: 4
    property real thumbDiameter: 14
    signal moved(real value)

    implicitWidth: 120
    implicitHeight: thumbDiameter

    SliderGeometry {
        id: geometry
        width: slider.width
        thumbDiameter: slider.thumbDiameter
        value: slider.value
        from: slider.from
        to: slider.to
        step: slider.step
        detents: slider.detents
    }

    SmoothRect {
        objectName: "sliderTrack"
        width: slider.width
        height: slider.trackHeight
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        fillColor: Qt.rgba(1, 1, 1, 0.15)
    }
    SmoothRect {
        objectName: "sliderFill"
        width: Math.max(0, geometry.thumbCentre)
        height: slider.trackHeight
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        fillColor: slider.tint
    }
    Repeater {
        model: geometry.detentCentres
        Rectangle {
            objectName: "detentMark"
            x: modelData - width / 2
            width: 2
            height: slider.trackHeight + 6
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(1, 1, 1, 0.4)
        }
    }
    Rectangle {
        id: thumb
        objectName: "sliderThumb"
        x: geometry.thumbCentre - width / 2
        width: slider.thumbDiameter
        height: width
        radius: width / 2
        anchors.verticalCenter: parent.verticalCenter
        color: "white"
        antialiasing: true
        visible: false
    }
    DropShadow {
        anchors.fill: thumb
        source: thumb
        horizontalOffset: 0
        verticalOffset: 0.5
        radius: 1.5
        samples: 4
        color: Qt.rgba(0, 0, 0, 0.35)
        transparentBorder: true
    }

    MouseArea {
        objectName: "sliderDragArea"
        anchors.fill: parent
        preventStealing: true
        onPressed: (mouse) => slider.moved(geometry.valueAt(mouse.x))
        onPositionChanged: (mouse) => slider.moved(geometry.valueAt(mouse.x))
    }
}
