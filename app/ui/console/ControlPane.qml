// The console's control column: the source card (its slot, empty until a card is given), the
// Learn rows, the waveform card and the timecode card, 12 apart, inset 14 on every edge. The
// Learn rows are children of the column: between learns the Learn button, the Learn Pro Tools
// Selection button, the targets caption and the two warnings (each only when it has something
// to say); while a learn is prepared or runs, one progress row with Cancel instead. Each Learn
// button sits in an always-enabled hint wrapper, so its hint shows while it is disabled. The
// texts that hold track names wrap within words too, so that a long name breaks at the column's
// edge. Every text, colour and flag comes from the controller.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvelle.Ui

Item {
    id: pane
    required property ProConsoleController controller
    // The source card, first in the column; empty until the console's reel cards come.
    property Component sourceCard: null
    readonly property LearnRowPresenter learn: controller.learnRow

    implicitHeight: column.implicitHeight + 28
    height: implicitHeight

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: pane.width - 28
        spacing: 12

        Loader {
            objectName: "sourceCardSlot"
            sourceComponent: pane.sourceCard
            active: pane.sourceCard !== null
            visible: active
            Layout.fillWidth: true
        }

        // ---- Learn rows ----
        Hint {
            objectName: "learnHint"
            visible: !pane.learn.learning
            text: pane.learn.learnHint
            Layout.fillWidth: true

            AbstractButton {
                objectName: "learnButton"
                width: parent.width
                topPadding: 11
                bottomPadding: 11
                enabled: !pane.learn.learnUnavailable
                opacity: pane.learn.buttonOpacity
                // Reached with Tab (a click leaves the focus where it is); Space presses it.
                focusPolicy: Qt.TabFocus
                FocusRing {}
                Accessible.name: pane.learn.learnTitle
                onClicked: pane.learn.learn()
                background: SmoothRect {
                    radius: 8
                    fillColor: pane.learn.learnFill
                }
                contentItem: Item {
                    implicitHeight: learnLabel.implicitHeight
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            name: "waveform"
                            tint: "white"
                        }
                        ProText {
                            id: learnLabel
                            objectName: "learnTitle"
                            text: pane.learn.learnTitle
                            pointSize: 15
                            weight: Font.DemiBold
                            color: "white"
                        }
                    }
                }
            }
        }

        Hint {
            objectName: "selectionHint"
            visible: !pane.learn.learning
            text: pane.learn.selectionHint
            Layout.fillWidth: true
            Layout.topMargin: 6

            AbstractButton {
                objectName: "selectionButton"
                width: parent.width
                topPadding: 7
                bottomPadding: 7
                enabled: !pane.learn.learnUnavailable
                opacity: pane.learn.buttonOpacity
                // Reached with Tab (a click leaves the focus where it is); Space presses it.
                focusPolicy: Qt.TabFocus
                FocusRing {}
                Accessible.name: pane.learn.selectionTitle
                onClicked: pane.learn.learnSelection()
                background: SmoothRect {
                    anchors.fill: parent
                    anchors.margins: -overhang
                    radius: 7
                    strokeColor: ProTheme.border
                    strokeWidth: 1
                }
                contentItem: Item {
                    implicitHeight: selectionLabel.implicitHeight
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 14
                            height: 14
                            name: "selection.pin.in.out"
                            tint: pane.learn.selectionColor
                        }
                        ProText {
                            id: selectionLabel
                            objectName: "selectionTitle"
                            text: pane.learn.selectionTitle
                            pointSize: 12.5
                            weight: Font.Medium
                            color: pane.learn.selectionColor
                        }
                    }
                }
            }
        }

        ProText {
            objectName: "learnCaption"
            visible: !pane.learn.learning && pane.learn.captionVisible
            text: pane.learn.caption
            pointSize: 10.5
            color: ProTheme.textSecondary
            opacity: 0.8
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.topMargin: 5
        }

        // The announced instances' names; an instance without a host track name takes the one
        // entered here (Return or leaving the field). No wider than the column: the fields wrap
        // onto further rows (a row of them would widen the whole column past the window), and
        // the rows' block is centred. A field that is not being edited shows its name elided to
        // its width; the line under the fields says what the field being edited has to say.
        Flow {
            objectName: "instanceNames"
            visible: !pane.learn.learning && pane.learn.instanceTracks.length > 0
            spacing: 6
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 3
            Layout.preferredWidth: Math.min(implicitWidth, column.width)
            Layout.maximumWidth: column.width

            Repeater {
                model: pane.learn.instanceTracks
                Rectangle {
                    id: nameBox
                    required property string modelData
                    required property int index
                    width: 112
                    height: 20
                    radius: 4
                    color: ProTheme.panel
                    border.color: nameInput.activeFocus ? ProTheme.accent : ProTheme.border

                    TextMetrics {
                        id: nameElided
                        font: nameInput.font
                        text: nameBox.modelData
                        elide: Text.ElideRight
                        elideWidth: nameInput.width
                    }
                    TextInput {
                        id: nameInput
                        objectName: "instanceNameField"
                        anchors.fill: parent
                        anchors.leftMargin: 6
                        anchors.rightMargin: 6
                        verticalAlignment: TextInput.AlignVCenter
                        text: activeFocus ? nameBox.modelData : nameElided.elidedText
                        clip: true
                        font: ProTheme.font(10.5)
                        color: ProTheme.textPrimary
                        selectionColor: ProTheme.selection
                        selectedTextColor: ProTheme.selectedText
                        // In the Tab order after the Learn buttons, each named by whose it is.
                        activeFocusOnTab: true
                        Accessible.role: Accessible.EditableText
                        Accessible.name: pane.learn.instanceFieldNames[nameBox.index] ?? ""
                        Accessible.description:
                            pane.learn.instanceFieldDescriptions[nameBox.index] ?? ""
                        onTextEdited: pane.learn.nameTyped(nameBox.index, text)
                        onActiveFocusChanged: pane.learn.nameFieldFocused(activeFocus)
                        onEditingFinished: {
                            pane.learn.renameInstance(nameBox.index, text)
                            text = Qt.binding(() => activeFocus ? nameBox.modelData
                                                                : nameElided.elidedText)
                        }

                        EditableWhileFocused { target: nameInput }
                    }
                }
            }
        }

        ProText {
            objectName: "instanceNameMessage"
            visible: !pane.learn.learning && pane.learn.nameMessageVisible
            text: pane.learn.nameMessage
            pointSize: 10.5
            color: ProTheme.orange
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.topMargin: 3
        }

        ProText {
            objectName: "insertWarning"
            visible: !pane.learn.learning && pane.learn.insertWarningVisible
            text: pane.learn.insertWarning
            pointSize: 10.5
            color: ProTheme.orange
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.topMargin: 3
        }

        ProText {
            objectName: "exclusionWarning"
            visible: !pane.learn.learning && pane.learn.exclusionWarningVisible
            text: pane.learn.exclusionWarning
            pointSize: 10.5
            color: ProTheme.orange
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.topMargin: 3
        }

        RowLayout {
            objectName: "learnProgressRow"
            visible: pane.learn.learning
            spacing: 8
            Layout.fillWidth: true

            BusyIndicator {
                objectName: "learnProgressIndicator"
                running: pane.learn.learning
                implicitWidth: 16
                implicitHeight: 16
                padding: 0
            }
            ProText {
                objectName: "learnProgressText"
                text: pane.learn.progressText
                pointSize: 12.5
                color: ProTheme.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            AbstractButton {
                objectName: "learnCancelButton"
                enabled: pane.learn.cancelEnabled
                // Reached with Tab (a click leaves the focus where it is); Space presses it.
                focusPolicy: Qt.TabFocus
                FocusRing {}
                padding: 0
                Accessible.name: cancelLabel.text
                onClicked: pane.learn.cancel()
                contentItem: ProText {
                    id: cancelLabel
                    text: "Cancel"
                    pointSize: 12.5
                    color: ProTheme.accentText
                    opacity: parent.enabled ? 1 : 0.5
                }
            }
        }

        // ---- Cards ----
        ProCard {
            objectName: "waveformCardBox"
            WaveformCard {
                controller: pane.controller.waveformCard
            }
        }
        ProCard {
            objectName: "timecodeCardBox"
            TimecodeCard {
                controller: pane.controller.timecodeCard
            }
        }
    }
}
