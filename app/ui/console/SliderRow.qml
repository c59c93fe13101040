// A slider row of the console: the label (13, textSecondary, 108 wide), a BrandSlider taking the
// rest, and the readout (12.5 monospaced, textSecondary, 48 wide, trailing), 10 apart, with 4
// above and below. The row is one accessible slider: its label as name, the slider's own value
// within its range (which the arrow keys move a step at a time) as its value, the readout as
// description, and increase and decrease actions through the presenter; its parts are hidden
// from assistive technology.
import QtQuick
import Quorvelle.Ui

Item {
    id: row
    required property SliderRowPresenter presenter
    // Read by the accessibility layer as the slider's value, range and step.
    readonly property real value: presenter.value
    readonly property real minimumValue: presenter.from
    readonly property real maximumValue: presenter.to
    readonly property real stepSize: presenter.accessibleStep

    width: parent ? parent.width : implicitWidth
    implicitWidth: 108 + 10 + 120 + 10 + 48
    implicitHeight: Math.max(labelText.implicitHeight, slider.height, readoutText.implicitHeight) + 8

    // Disabled with its group: drawn faded and taking no pointer.
    opacity: enabled ? 1 : 0.45

    Accessible.role: Accessible.Slider
    Accessible.name: presenter.accessibleName
    // The value as the readout shows it (a Quick item has no text value of its own).
    Accessible.description: presenter.readout
    Accessible.onIncreaseAction: presenter.increment()
    Accessible.onDecreaseAction: presenter.decrement()
    // Reached with Tab; the arrow keys move it a step.
    activeFocusOnTab: true
    Keys.onRightPressed: presenter.increment()
    Keys.onUpPressed: presenter.increment()
    Keys.onLeftPressed: presenter.decrement()
    Keys.onDownPressed: presenter.decrement()
    FocusRing {}

    ProText {
        id: labelText
        objectName: "sliderLabel"
        width: 108
        anchors.verticalCenter: parent.verticalCenter
        text: row.presenter.label
        pointSize: 13
        color: ProTheme.textSecondary
        // A label longer than its frame wraps, as the row's fixed frame asks.
        wrapMode: Text.WordWrap
        Accessible.ignored: true

        // A click on the label gives the row the keyboard, as a label does its control (the
        // control column, which takes the focus from a name field on a click, is no control).
        TapHandler {
            onTapped: row.forceActiveFocus(Qt.MouseFocusReason)
        }
    }
    BrandSlider {
        id: slider
        objectName: "brandSlider"
        x: 108 + 10
        width: row.width - 108 - 10 - 10 - 48
        anchors.verticalCenter: parent.verticalCenter
        value: row.presenter.value
        from: row.presenter.from
        to: row.presenter.to
        step: row.presenter.step
        detents: row.presenter.detents
        tint: ProTheme.accent
        trackHeight: 4
        thumbDiameter: 14
        onMoved: (v) => row.presenter.setValue(v)
        Accessible.ignored: true
    }
    ProText {
        id: readoutText
        objectName: "sliderReadout"
        width: 48
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: row.presenter.readout
        pointSize: 12.5
        mono: true
        color: ProTheme.textSecondary
        Accessible.ignored: true
    }
}
