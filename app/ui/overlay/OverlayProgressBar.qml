// The learning overlay's progress bar in the form its presenter names: the summary's bar
// (300 × 5, not animated), the batch's bar (620 × 5, a light span up to the end of the current
// reel for a batch of two or more, the fill moving on the ease-out curve in 0.25 s), or the
// sweeping IndeterminateBar. Each form is made afresh when the bar changes to it.
import QtQuick
import Quorvelle.Ui

Item {
    id: root
    required property LearningOverlayPresenter presenter

    width: presenter.barWidth
    height: presenter.barHeight

    Loader {
        anchors.fill: parent
        sourceComponent: root.presenter.summaryShown
                         ? summaryBar
                         : (root.presenter.indeterminate ? sweepingBar : batchBar)
    }

    Component {
        id: sweepingBar
        IndeterminateBar { objectName: "indeterminateBar" }
    }

    Component {
        id: summaryBar
        Item {
            objectName: "summaryBar"
            SmoothRect {
                anchors.fill: parent
                radius: height / 2
                fillColor: Qt.rgba(1, 1, 1, 0.07)
            }
            SmoothRect {
                objectName: "progressFill"
                width: root.presenter.fillWidth
                height: parent.height
                radius: height / 2
                fillColor: root.presenter.fillColor
            }
        }
    }

    Component {
        id: batchBar
        Item {
            objectName: "batchBar"
            SmoothRect {
                anchors.fill: parent
                radius: height / 2
                fillColor: Qt.rgba(1, 1, 1, 0.07)
            }
            SmoothRect {
                objectName: "progressSpan"
                visible: root.presenter.spanVisible
                width: root.presenter.spanWidth
                height: parent.height
                radius: height / 2
                fillColor: Qt.rgba(OverlayTheme.accent.r, OverlayTheme.accent.g,
                                   OverlayTheme.accent.b, 0.35)
            }
            SmoothRect {
                objectName: "progressFill"
                width: root.presenter.fillWidth
                height: parent.height
                radius: height / 2
                fillColor: root.presenter.fillColor
                Behavior on width {
                    NumberAnimation {
                        duration: root.presenter.fillAnimationMs
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: root.presenter.fillAnimationCurve
                    }
                }
            }
        }
    }
}
