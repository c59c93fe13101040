// A colour row of the console: the label (13, textSecondary, 64 wide), one 17 × 17 swatch per
// preset, a flexible space and the colour-panel button (a swatch of the target's colour and the
// eyedropper symbol at 14.5), 7 apart, with 3 above and below. The presenter decides the
// button's look and hint, and what a click does.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Item {
    id: row
    required property ColorRowPresenter presenter

    width: parent ? parent.width : implicitWidth
    implicitWidth: 64 + 4 * (17 + 7) + 60
    implicitHeight: Math.max(labelText.implicitHeight, 17) + 6

    // Disabled with its group: drawn faded and taking no pointer.
    opacity: enabled ? 1 : 0.45

    component Swatch: SmoothRect {
        width: 17
        height: 17
        radius: 4
        strokeWidth: 1
        strokeColor: Qt.rgba(1, 1, 1, 0.2)
    }

    ProText {
        id: labelText
        objectName: "colorLabel"
        width: 64
        anchors.verticalCenter: parent.verticalCenter
        text: row.presenter.label
        pointSize: 13
        color: ProTheme.textSecondary
    }
    Row {
        x: 64 + 7
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7
        Repeater {
            model: row.presenter.presets
            AbstractButton {
                objectName: "presetSwatch" + index
                width: 17
                height: 17
                padding: 0
                // Reached with Tab (a click leaves the focus where it is); Space presses it.
                focusPolicy: Qt.TabFocus
                FocusRing {}
                background: null
                contentItem: Swatch {
                    fillColor: modelData
                }
                Accessible.name: row.presenter.presetNames[index]
                onClicked: row.presenter.pickPreset(index)
            }
        }
    }
    Hint {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: row.presenter.hint

        AbstractButton {
            objectName: "colorPanelButton"
            Accessible.role: Accessible.Button
            Accessible.name: row.presenter.panelButtonName
            width: buttonRow.implicitWidth
            height: buttonRow.implicitHeight
            padding: 0
            // Reached with Tab (a click leaves the focus where it is); Space presses it.
            focusPolicy: Qt.TabFocus
            FocusRing {}
            background: null
            onClicked: row.presenter.togglePanel()
            contentItem: Row {
                id: buttonRow
                spacing: 5
                Swatch {
                    objectName: "currentColorSwatch"
                    anchors.verticalCenter: parent.verticalCenter
                    fillColor: row.presenter.color
                    strokeWidth: row.presenter.outlineWidth
                    strokeColor: row.presenter.outlineColor
                }
                SymbolIcon {
                    objectName: "colorPanelSymbol"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 17
                    height: 17
                    name: row.presenter.symbol
                    tint: row.presenter.symbolColor
                }
            }
        }
    }
}
