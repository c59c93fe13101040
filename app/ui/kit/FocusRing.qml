// The keyboard focus of the control it is put in: an accent outline 3 outside the control's
// edges while the control has the active focus (which the kit's buttons take only from Tab, never
// from a click). It takes no pointer and is hidden from assistive technology. Put beside a
// control that clips its children (a scrolling list), it names that control as its `target`; a
// control that has the focus from the start shows its ring only once it is the keyboard's
// (`shown`, KeyScroll's visualFocus).
import QtQuick
import Quorvelle.Ui

Rectangle {
    property Item target: parent
    property bool shown: true

    anchors.fill: target
    anchors.margins: -3
    radius: 5
    color: "transparent"
    border.width: 2
    border.color: ProTheme.accent
    visible: shown && (target ? target.activeFocus : false)
    Accessible.ignored: true
}
