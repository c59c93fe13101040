// The console's footer read-outs: the output label, the genlock label, a spacer and the live
// timecode. Each label is its symbol and text (12.5) in the label's colour, 6 apart. While it is
// on screen the footer's presenter polls the card's health.
import QtQuick
import QtQuick.Layouts
import Quorvelle.Ui

RowLayout {
    id: footer
    required property FooterPresenter presenter
    // Whether the reel router plays: set by the console's footer slot.
    property bool playing

    spacing: 18
    // The read-outs change while the user works: one status bar for screen readers.
    Accessible.role: Accessible.StatusBar
    Accessible.name: presenter.statusName

    Binding {
        target: footer.presenter
        property: "playing"
        value: footer.playing
    }

    component StatusLabel: Row {
        property alias symbol: icon.name
        property alias text: label.text
        property color color
        spacing: 6

        SymbolIcon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            tint: parent.color
        }
        ProText {
            id: label
            pointSize: 12.5
            color: parent.color
        }
    }

    StatusLabel {
        objectName: "outputLabel"
        symbol: footer.presenter.outputSymbol
        text: footer.presenter.outputText
        color: footer.presenter.outputColor
    }
    StatusLabel {
        objectName: "genlockLabel"
        symbol: footer.presenter.genlockSymbol
        text: footer.presenter.genlockText
        color: footer.presenter.genlockColor
    }
    Item {
        Layout.fillWidth: true
    }
    LiveTimecodeText {
        objectName: "footerTimecode"
        readout: footer.presenter.timecode
    }

    Component.onCompleted: if (visible) presenter.startPolling()
    Component.onDestruction: presenter.stopPolling()
    onVisibleChanged: visible ? presenter.startPolling() : presenter.stopPolling()
}
