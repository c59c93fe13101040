// The footer of a sheet, the last element of its content: one primary button as wide as the
// content block, or the secondary and the primary button side by side, 10 apart, each half the
// row less half the gap whatever their labels. Return presses the primary button only when the
// sheet makes it its default button.
import QtQuick
import Quorvelle.Ui

Item {
    id: footer
    required property SheetPresenter presenter
    readonly property bool twoButtons: presenter.secondaryLabel !== ""
    readonly property real gap: 10

    width: parent ? parent.width : 0
    implicitHeight: primaryButton.implicitHeight

    DialogButton {
        id: secondaryButton
        objectName: "secondaryButton"
        visible: footer.twoButtons
        // A sheet of one button has no second one for a screen reader either.
        Accessible.ignored: !footer.twoButtons
        primary: false
        title: footer.presenter.secondaryLabel
        x: 0
        width: (footer.width - footer.gap) / 2
        onClicked: footer.presenter.secondary()
    }

    DialogButton {
        id: primaryButton
        objectName: "primaryButton"
        primary: true
        title: footer.presenter.primaryLabel
        x: footer.twoButtons ? footer.width - width : 0
        width: footer.twoButtons ? (footer.width - footer.gap) / 2 : footer.width
        onClicked: footer.presenter.primary()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: footer.presenter.primaryIsDefault && footer.visible
        onActivated: footer.presenter.primary()
    }
}
