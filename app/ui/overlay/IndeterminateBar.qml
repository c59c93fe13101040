// The learning overlay's progress bar while the plug-in scans without a batch: an accent
// highlight of a third of the width sweeping from fully outside the leading edge (phase −0.35)
// to fully outside the trailing edge (phase 1.0) in 1.25 s on the ease-in-out curve, and back,
// while the bar is on screen. A bar made again, or shown again, starts again at −0.35.
import QtQuick
import Quorvelle.Ui

Item {
    id: bar
    property real phase: -0.35
    // A running animation has the render loop draw every shown window of the application each
    // frame, even while this bar's own window is hidden.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible

    IndeterminateBarShape {
        objectName: "indeterminateBarShape"
        anchors.fill: parent
        phase: bar.phase
    }

    SequentialAnimation on phase {
        running: bar.onScreen
        loops: Animation.Infinite
        NumberAnimation {
            from: -0.35
            to: 1.0
            duration: 1250
            easing.type: Easing.BezierSpline
            easing.bezierCurve: ProTheme.easeInOut
        }
        NumberAnimation {
            from: 1.0
            to: -0.35
            duration: 1250
            easing.type: Easing.BezierSpline
            easing.bezierCurve: ProTheme.easeInOut
        }
    }
}
