// The learning overlay's progress bar while the plug-in scans without a batch: an accent
// highlight of a third of the width sweeping from fully outside the leading edge (phase −0.35)
// to fully outside the trailing edge (phase 1.0) in 1.25 s on the ease-in-out curve, and back,
// for as long as the bar exists. A bar made again starts again at −0.35.
import QtQuick
import Quorvelle.Ui

Item {
    id: bar
    property real phase: -0.35

    IndeterminateBarShape {
        objectName: "indeterminateBarShape"
        anchors.fill: parent
        phase: bar.phase
    }

    SequentialAnimation on phase {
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
