// Shows the sheets of a SheetPresentation over the window: an in-window modal popup, dimming the
// window behind it, centred horizontally at the top of the view that holds it (the window's
// content, which starts below a bar standing above it: the sheet leaves the bar in sight). It opens and closes only as
// the presentation says (no closing on Escape or on a click outside: the sheet's own Escape runs
// its cancel action), appears without a slide, takes the keyboard focus while open and gives it
// back when it closes. Each presentation makes the sheet's view anew from its presenter. A screen
// reader meets it as a dialog named by the sheet's title.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvelle.Ui

Popup {
    id: host
    required property SheetPresentation presentation

    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: 0
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    enter: null
    exit: null
    // The platform draws a sheet's edge; a faint outline here, since the sheet's fill is
    // darker than the dimmed window.
    background: Rectangle {
        x: -1
        y: -1
        width: host.width + 2
        height: host.height + 2
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.14)
    }
    visible: presentation.shown
    // The dialog's name for assistive technology (QuickAccessibility).
    readonly property string spokenName: presentation.presenter ? presentation.presenter.title : ""

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.45)
    }

    contentItem: Loader {
        id: sheetLoader
        objectName: "sheetLoader"
        focus: true
    }

    // The item that had the keyboard focus before the sheet gets it back.
    FocusRestorer {
        id: focusBack
    }

    onAboutToShow: {
        focusBack.remember(parent)
        sheetLoader.setSource(presentation.presenter.viewUrl, { presenter: presentation.presenter })
    }
    onClosed: {
        sheetLoader.source = ""
        focusBack.restore()
    }
}
