// The keyboard focus of the control it is put in: an accent outline 3 outside the control's
// edges while the control has the active focus (which the kit's buttons take only from Tab, never
// from a click). It takes no pointer and is hidden from assistive technology. Put beside a
// control that clips its children (a scrolling list), it names that control as its `target`.
import QtQuick
import Quorvelle.Ui

Rectangle {
    property Item target: parent

    anchors.fill: target
    anchors.margins: -3
    radius: 5
    color: "transparent"
    border.width: 2
    border.color: ProTheme.accent
    visible: target ? target.activeFocus : false
    Accessible.ignored: true
}
