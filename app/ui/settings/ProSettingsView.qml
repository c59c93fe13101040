// The settings window's content: the cards STARTUP, LEARN, VIDEO OFFSET and BOUNCE WORK FOLDER
// in a scroll area, a divider and the footer with "Done". The card column and the footer report
// their heights to the controller, which decides the window's height (AuxWindowMetrics).
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Rectangle {
    id: view
    required property ProSettingsController controller

    implicitWidth: 485
    implicitHeight: AuxWindowMetrics.height
    color: ProTheme.bg

    Flickable {
        id: scroller
        objectName: "cardScroller"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: divider.top
        contentWidth: width
        contentHeight: cardColumn.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
            Accessible.name: "Settings"
        }
        // Tab moves the settings with the focus.
        FocusInView {
            flickable: scroller
        }

        Item {
            id: cardColumn
            width: scroller.width
            height: cards.implicitHeight + 28

            HeightReporter {
                onHeightReported: (h) => view.controller.reportCardsHeight(h)
            }

            Column {
                id: cards
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 12

                ProCard {
                    objectName: "startupCard"
                    ProSectionTitle { text: "STARTUP" }
                    SettingsSwitchRow {
                        caption: "Launch Quorvelle Pro at login"
                        text: "Keeps Machine Control set at startup"
                        switchName: "launchAtLoginSwitch"
                        isOn: view.controller.launchAtLoginEnabled
                        onToggleRequested: view.controller.setLaunchAtLogin(!view.controller.launchAtLoginEnabled)
                    }
                    ProText {
                        objectName: "launchAtLoginMessage"
                        visible: view.controller.launchAtLoginMessage !== ""
                        width: parent.width
                        topPadding: 6
                        text: view.controller.launchAtLoginMessage
                        pointSize: 12
                        color: ProTheme.orange
                        wrapMode: Text.Wrap
                    }
                }

                ProCard {
                    objectName: "learnCard"
                    ProSectionTitle { text: "LEARN" }
                    SettingsSwitchRow {
                        caption: "Skip Learn success confirmation"
                        text: "No OK to click when every reel learned. Failures are always shown."
                        switchName: "skipLearnSwitch"
                        isOn: view.controller.skipLearnSuccessConfirmation
                        onToggleRequested: view.controller.skipLearnSuccessConfirmation = !view.controller.skipLearnSuccessConfirmation
                    }
                }

                ProCard {
                    objectName: "videoOffsetCard"
                    ProSectionTitle { text: "VIDEO OFFSET" }
                    Repeater {
                        model: [
                            { label: "Preview", value: view.controller.previewOffsetText, name: "previewOffset" },
                            { label: "Card", value: view.controller.cardOffsetText, name: "cardOffset" }
                        ]
                        Row {
                            required property var modelData
                            spacing: 10
                            ProText {
                                width: 50
                                text: modelData.label
                                pointSize: 12.5
                                color: ProTheme.textSecondary
                            }
                            Row {
                                spacing: 4
                                ProText {
                                    objectName: modelData.name
                                    width: 32
                                    horizontalAlignment: Text.AlignRight
                                    text: modelData.value
                                    mono: true
                                }
                                ProText {
                                    text: "ms"
                                    mono: true
                                }
                            }
                        }
                    }
                    Item {
                        width: parent.width
                        height: editButton.implicitHeight + 2
                        AbstractButton {
                            id: editButton
                            objectName: "editOffsetsButton"
                            Accessible.role: Accessible.Button
                            Accessible.name: "Edit…"
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            padding: 0
                            contentItem: ProText {
                                text: "Edit…"
                                pointSize: 12
                                weight: Font.Medium
                                color: ProTheme.accentText
                            }
                            onClicked: view.controller.editVideoOffsets()
                        }
                    }
                    ProText {
                        width: parent.width
                        topPadding: 6
                        text: "Compensates the latency of Quorvelle Pro's video output if needed"
                        pointSize: 12
                        color: ProTheme.textSecondary
                        wrapMode: Text.Wrap
                    }
                }

                ProCard {
                    objectName: "bounceFolderCard"
                    ProSectionTitle { text: "BOUNCE WORK FOLDER" }
                    ProText {
                        width: parent.width
                        bottomPadding: 8
                        text: "Learning a reel writes a temporary bounce here. It can reach a few gigabytes for a long or 5.1 reel, more when both waveforms are learned. Quorvelle Pro reads it and then deletes it, and checks there is room before each Learn. Point it at a work drive if your system disk is tight."
                        pointSize: 12
                        color: ProTheme.textSecondary
                        wrapMode: Text.Wrap
                    }
                    // Made anew on every tick, so a selection in the old path goes with it.
                    Repeater {
                        model: [view.controller.bounceFolderTick]
                        Item {
                            width: parent.width
                            height: folderText.implicitHeight + 4
                            ProSelectableText {
                                id: folderText
                                objectName: "folderLine"
                                width: parent.width
                                text: view.controller.folderLine
                                mono: true
                            }
                        }
                    }
                    ProText {
                        objectName: "freeSpaceLine"
                        visible: text !== ""
                        width: parent.width
                        bottomPadding: 10
                        text: view.controller.freeSpaceLine
                        pointSize: 12
                        color: ProTheme.textSecondary
                    }
                    ProText {
                        objectName: "folderWarning"
                        visible: text !== ""
                        width: parent.width
                        bottomPadding: 10
                        text: view.controller.folderWarning
                        pointSize: 12
                        color: ProTheme.orange
                        wrapMode: Text.Wrap
                    }
                    Row {
                        width: parent.width
                        spacing: 8
                        ProWideButton {
                            objectName: "chooseFolderButton"
                            width: (parent.width - parent.spacing) / 2
                            title: "Choose Folder…"
                            tint: Qt.rgba(ProTheme.accent.r, ProTheme.accent.g, ProTheme.accent.b, 0.5)
                            titleColor: ProTheme.accentText
                            onClicked: view.controller.chooseFolder()
                        }
                        ProWideButton {
                            objectName: "useDefaultButton"
                            width: (parent.width - parent.spacing) / 2
                            title: "Use Default"
                            borderOnly: true
                            titleColor: ProTheme.textSecondary
                            titleWeight: Font.Normal
                            onClicked: view.controller.useDefaultFolder()
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: divider
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        height: 1
        color: ProTheme.border
    }

    Item {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: doneButton.implicitHeight + 28

        HeightReporter {
            onHeightReported: (h) => view.controller.reportFooterHeight(h)
        }

        ProWideButton {
            id: doneButton
            objectName: "doneButton"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 110
            title: "Done"
            tint: ProTheme.accent
            onClicked: view.controller.done()
        }
    }

    // Escape while the window has the focus (a sheet's own Escape blocks it while one is up).
    Shortcut {
        sequence: "Escape"
        onActivated: view.controller.done()
    }

    SheetHost {
        presentation: view.controller.sheets
    }
}
