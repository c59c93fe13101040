// The application's on/off switch: a capsule track with a round white knob that slides to the
// trailing end when on, where the track takes `tint` (white 0.15 when off). It shows no text:
// `label` only names it for screen readers. A click does not change `isOn` itself; it asks the
// owner, which negates its value:
//   BrandSwitch { label: "Launch at login"; isOn: controller.launchAtLogin
//                 onToggleRequested: controller.launchAtLogin = !controller.launchAtLogin }
// Every change of `isOn`, a click's or one from elsewhere, slides the knob and cross-fades the
// track in 0.15 s on the ease-in-out curve. Size: width × height with `inset` around the knob
// (34 × 20, inset 2 in every window).
import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Quorvelle.Ui

AbstractButton {
    id: control
    property string label
    property bool isOn: false
    property color tint: ProTheme.accent
    property real inset: 2
    signal toggleRequested()

    implicitWidth: 34
    implicitHeight: 20
    padding: 0
    // Reached with Tab (a click leaves the focus where it is); Space presses it.
    focusPolicy: Qt.TabFocus
    FocusRing {}
    onClicked: toggleRequested()
    // Checkable, so that assistive technology gets a toggle with its state: the control sets its
    // accessible state from these (over the attached properties) once accessibility is active.
    // A click's own toggle is overridden by the binding as soon as the owner negates isOn.
    checkable: true
    checked: isOn

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: isOn
    Accessible.description: isOn ? "on" : "off"

    background: null
    contentItem: Item {
        SmoothRect {
            objectName: "switchTrackOff"
            anchors.fill: parent
            radius: height / 2
            fillColor: Qt.rgba(1, 1, 1, 0.15)
            opacity: 1 - onTrack.opacity
        }
        SmoothRect {
            id: onTrack
            objectName: "switchTrackOn"
            anchors.fill: parent
            radius: height / 2
            fillColor: control.tint
            opacity: control.isOn ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    id: trackFade
                    duration: ProTheme.switchDurationMs
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: ProTheme.easeInOut
                }
            }
        }
        Item {
            objectName: "switchKnobSquare"
            width: control.height
            height: control.height
            x: control.isOn ? control.width - width : 0
            Behavior on x {
                NumberAnimation {
                    id: knobSlide
                    duration: ProTheme.switchDurationMs
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: ProTheme.easeInOut
                }
            }
            Rectangle {
                id: knob
                objectName: "switchKnob"
                anchors.centerIn: parent
                width: parent.height - 2 * control.inset
                height: width
                radius: width / 2
                color: "white"
                antialiasing: true
                visible: false
            }
            DropShadow {
                anchors.fill: knob
                source: knob
                horizontalOffset: 0
                verticalOffset: 0.5
                radius: 1
                samples: 3
                color: Qt.rgba(0, 0, 0, 0.35)
                transparentBorder: true
            }
        }
    }
}
