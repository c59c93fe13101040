// The learning overlay panel's content: the overlay view filling the panel, clipped to a rounded
// rectangle of radius 14 with a 1-point white border at 0.08 over its edge. The panel's window
// is transparent, so the clipped corners show what lies beneath.
import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvelle.Ui

Item {
    id: panel
    required property LearningOverlayPresenter presenter
    required property OverlaySummaryPresenter summary

    LearningOverlayView {
        objectName: "overlayView"
        anchors.fill: parent
        presenter: panel.presenter
        summary: panel.summary
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: panel.width
                height: panel.height
                radius: 14
            }
        }
    }

    SmoothRect {
        objectName: "overlayBorder"
        anchors.fill: parent
        radius: 14
        strokeWidth: 1
        strokeColor: Qt.rgba(1, 1, 1, 0.08)
    }
}
