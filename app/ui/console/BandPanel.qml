// One waveform band's panel: the header line (the expand button with the band icon, the name,
// the "no data" badge and the chevron; the visibility switch), and while expanded the settings
// column (name field, three slider rows, colour row; disabled while the band is hidden) and the
// Include-in-Learn row (never disabled). 9 of padding on a rounded rectangle of bg at 0.55 with
// a 1-point outline of white at 0.16. Everything comes from the presenter.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Item {
    id: panel
    required property BandPanelPresenter presenter

    width: parent ? parent.width : implicitWidth
    implicitWidth: 270
    implicitHeight: column.implicitHeight + 18

    SmoothRect {
        anchors.fill: parent
        anchors.margins: -overhang
        radius: 8
        fillColor: Qt.rgba(ProTheme.bg.r, ProTheme.bg.g, ProTheme.bg.b, 0.55)
        strokeColor: Qt.rgba(1, 1, 1, 0.16)
        strokeWidth: 1
    }

    Column {
        id: column
        x: 9
        y: 9
        width: panel.width - 18
        spacing: 0

        // ---- Header line ----
        Item {
            width: column.width
            height: Math.max(headerButton.implicitHeight, visibilitySwitch.height)

            Hint {
                text: panel.presenter.headerHint
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter

                AbstractButton {
                    id: headerButton
                    objectName: "bandHeaderButton"
                    width: column.width - visibilitySwitch.width - 7
                    implicitHeight: headerRow.implicitHeight
                    padding: 0
                    // Reached with Tab (a click leaves the focus where it is); Space presses it.
                    focusPolicy: Qt.TabFocus
                    FocusRing {}
                    Accessible.name: panel.presenter.displayName
                    Accessible.description: panel.presenter.headerHint
                    background: Item {}
                    onClicked: panel.presenter.toggleExpanded()

                    contentItem: Item {
                        implicitHeight: headerRow.implicitHeight
                        Row {
                            id: headerRow
                            width: parent.width
                            spacing: 5

                            SymbolIcon {
                                objectName: "bandIcon"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 16
                                height: 16
                                name: panel.presenter.icon
                                tint: panel.presenter.iconTint
                            }
                            ProText {
                                objectName: "bandName"
                                anchors.verticalCenter: parent.verticalCenter
                                // The badge keeps its size: the name gives way.
                                width: Math.min(implicitWidth, headerRow.width - 16 - chevron.width
                                                - (badge.visible ? badge.width + 5 : 0) - 6 - 3 * 5)
                                text: panel.presenter.displayName
                                pointSize: 13.5
                                weight: Font.Medium
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 5

                            Hint {
                                id: badge
                                objectName: "noDataBadge"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: !panel.presenter.hasData
                                text: "Not learned yet, see Getting Started"
                                ProText {
                                    text: "no data"
                                    pointSize: 11
                                    color: ProTheme.orange
                                    maximumLineCount: 1
                                }
                            }
                            SymbolIcon {
                                id: chevron
                                objectName: "bandChevron"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 13
                                height: 13
                                name: panel.presenter.chevron
                                tint: ProTheme.textSecondary
                            }
                        }
                    }
                }
            }
            Hint {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "Show or hide this waveform"
                BrandSwitch {
                    id: visibilitySwitch
                    objectName: "bandVisibilitySwitch"
                    width: 34
                    height: 20
                    inset: 2
                    label: panel.presenter.visibilitySwitchLabel
                    tint: ProTheme.accent
                    isOn: panel.presenter.bandVisible
                    onToggleRequested: panel.presenter.toggleVisible()
                }
            }
        }

        // ---- Expanded section ----
        Column {
            objectName: "bandSettings"
            visible: panel.presenter.expanded
            width: column.width
            topPadding: 6
            spacing: 4
            enabled: panel.presenter.settingsEnabled

            Item {
                width: parent.width
                height: nameBox.height + 6
                opacity: enabled ? 1 : 0.45

                ProText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 64
                    text: "Name"
                    pointSize: 13
                    color: ProTheme.textSecondary
                }
                SmoothRect {
                    id: nameBox
                    x: 64 + 7
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x
                    height: 22
                    radius: 5
                    fillColor: ProTheme.bg
                    strokeWidth: 1
                    strokeColor: nameInput.activeFocus ? ProTheme.accent : Qt.rgba(1, 1, 1, 0.16)

                    TextInput {
                        id: nameInput
                        objectName: "bandNameField"
                        x: 6
                        width: parent.width - 12
                        height: parent.height
                        verticalAlignment: TextInput.AlignVCenter
                        text: panel.presenter.nameText
                        font: ProTheme.font(12.5, Font.Normal, false, 0)
                        color: ProTheme.textPrimary
                        selectionColor: ProTheme.selection
                        selectedTextColor: ProTheme.selectedText
                        clip: true
                        activeFocusOnTab: true
                        Accessible.role: Accessible.EditableText
                        Accessible.name: panel.presenter.nameFieldName
                        onTextEdited: panel.presenter.setNameText(text)
                        onActiveFocusChanged: panel.presenter.nameFocusChanged(activeFocus)

                        ReturnKeyClaim {
                            target: nameInput
                            onPressed: panel.presenter.submitName()
                        }
                        EditableWhileFocused { target: nameInput }
                        // The console's editingNameSlot leads: the field takes the focus when it
                        // names this band and gives it up when it names another or none.
                        Connections {
                            target: panel.presenter
                            function onNameFocusedChanged() {
                                if (panel.presenter.nameFocused) nameInput.forceActiveFocus()
                                else if (nameInput.activeFocus) nameInput.focus = false
                            }
                        }
                    }
                    ProText {
                        anchors.fill: nameInput
                        visible: nameInput.text.length === 0
                        text: panel.presenter.namePlaceholder
                        verticalAlignment: Text.AlignVCenter
                        pointSize: 12.5
                        color: ProTheme.textSecondary
                    }
                }
            }
            SliderRow {
                objectName: "verticalPositionRow"
                presenter: panel.presenter.verticalPositionRow
            }
            SliderRow {
                objectName: "heightRow"
                presenter: panel.presenter.heightRow
            }
            SliderRow {
                objectName: "amplitudeRow"
                presenter: panel.presenter.amplitudeRow
            }
            ColorRow {
                objectName: "bandColorRow"
                presenter: panel.presenter.colorRow
            }
        }

        Hint {
            objectName: "learnRow"
            visible: panel.presenter.expanded
            text: "Off: the Learn button skips this waveform's track."

            Item {
                width: column.width
                height: learnSwitch.height + 4

                ProText {
                    anchors.verticalCenter: learnSwitch.verticalCenter
                    text: "Include in Learn"
                    pointSize: 13
                    color: ProTheme.textSecondary
                }
                BrandSwitch {
                    id: learnSwitch
                    objectName: "bandLearnSwitch"
                    y: 4
                    anchors.right: parent.right
                    width: 34
                    height: 20
                    inset: 2
                    label: panel.presenter.learnSwitchLabel
                    tint: ProTheme.accent
                    isOn: panel.presenter.inLearn
                    onToggleRequested: panel.presenter.toggleInLearn()
                }
            }
        }
    }
}
