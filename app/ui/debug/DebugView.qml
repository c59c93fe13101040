// The debug sheet over the console: permissions, the connection facts, the diagnostic-logging
// switch, the log folder, the fresh start and the copied system summary. Everything it shows
// and does is the controller's; Escape, the close button and "Done" close it.
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Rectangle {
    id: view
    required property DebugViewController controller

    implicitWidth: 485
    implicitHeight: 560
    color: ProTheme.bg

    Shortcut {
        sequence: "Escape"
        onActivated: view.controller.close()
    }

    component SectionHeader: ProText {
        topPadding: 4
        pointSize: 10.5
        weight: Font.DemiBold
        color: ProTheme.textSecondary
        font.capitalization: Font.AllUppercase
    }

    component FactRow: Item {
        id: fact
        property string label
        property string value
        property color tint: ProTheme.textPrimary
        property string valueName
        width: parent ? parent.width : 0
        implicitHeight: Math.max(labelText.implicitHeight, valueText.implicitHeight)
        ProText {
            id: labelText
            anchors.verticalCenter: parent.verticalCenter
            text: fact.label
            pointSize: 13
            color: ProTheme.textSecondary
        }
        ProText {
            id: valueText
            objectName: fact.valueName
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, fact.width - labelText.implicitWidth - 8)
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.Wrap
            text: fact.value
            pointSize: 13
            weight: Font.Medium
            color: fact.tint
        }
    }

    component Note: ProText {
        width: parent ? parent.width : 0
        pointSize: 13
        color: ProTheme.textSecondary
        wrapMode: Text.Wrap
    }

    // Full-width text button with a rounded outline, the look of the sheet's three actions.
    component ActionButton: AbstractButton {
        id: action
        property color labelColor: ProTheme.accentText
        property color outlineColor: ProTheme.accent
        width: parent ? parent.width : 0
        topPadding: 6
        bottomPadding: 6
        contentItem: ProText {
            text: action.text
            pointSize: 13
            weight: Font.Medium
            color: action.labelColor
            horizontalAlignment: Text.AlignHCenter
        }
        background: Rectangle {
            color: "transparent"
            radius: 6
            border.width: 1
            border.color: action.outlineColor
        }
    }

    Column {
        anchors.fill: parent

        Item {
            objectName: "debugHeader"
            width: parent.width
            height: 16 + Math.max(20, titleText.implicitHeight) + 12
            Row {
                x: 18
                y: 16
                spacing: 8
                SymbolIcon {
                    name: "ladybug.fill"
                    tint: ProTheme.textSecondary
                    width: 20
                    height: 20
                }
                ProText {
                    id: titleText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Debug"
                    pointSize: 14.5
                    weight: Font.DemiBold
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 18
                y: 16
                height: 20
                spacing: 8
                Hint {
                    text: "Refresh"
                    anchors.verticalCenter: parent.verticalCenter
                    Button {
                        objectName: "refreshButton"
                        padding: 0
                        background: Item {}
                        contentItem: SymbolIcon {
                            name: "arrow.clockwise"
                            tint: ProTheme.textSecondary
                            implicitWidth: 16
                            implicitHeight: 16
                        }
                        Accessible.name: "Refresh"
                        onClicked: view.controller.refresh()
                    }
                }
                Button {
                    objectName: "closeButton"
                    anchors.verticalCenter: parent.verticalCenter
                    padding: 0
                    background: Item {}
                    contentItem: SymbolIcon {
                        name: "xmark.circle.fill"
                        tint: ProTheme.textSecondary
                        implicitWidth: 16
                        implicitHeight: 16
                    }
                    Accessible.name: "Close"
                    onClicked: view.controller.close()
                }
            }
        }

        Rectangle { width: parent.width; height: 1; color: ProTheme.border }

        Flickable {
            id: scroller
            objectName: "debugContent"
            width: parent.width
            height: view.height - y - footer.height - 1
            contentWidth: width
            contentHeight: content.implicitHeight + 36
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            // A refresh starts the content again from the top, as a new one would.
            property int tick: view.controller.refreshTick
            onTickChanged: contentY = 0

            Column {
                id: content
                x: 18
                y: 18
                width: scroller.width - 36
                spacing: 10

                SectionHeader { text: "Permissions" }
                FactRow {
                    label: "Accessibility"
                    value: view.controller.accessibilityText
                    tint: view.controller.accessibilityColor
                    valueName: "accessibilityValue"
                }
                SectionHeader {
                    objectName: "connectionTitle"
                    text: view.controller.connectionTitle
                }
                FactRow {
                    label: "Plugin (IPC)"
                    value: view.controller.pluginText
                    tint: view.controller.pluginColor
                    valueName: "pluginValue"
                }
                FactRow {
                    label: "Last MMC Locate"
                    value: view.controller.lastMMCLocateText
                    valueName: "lastLocateValue"
                }
                FactRow {
                    label: "Last MTC rate update"
                    value: view.controller.lastMTCRateUpdateText
                    valueName: "lastRateUpdateValue"
                }
                FactRow {
                    label: "Detected playback rate"
                    value: view.controller.rateText
                    valueName: "rateValue"
                }
                SectionHeader { text: "Diagnostic Logging" }
                Note {
                    text: "Only turn this on if asked to by support. It records detailed timing information about playback, sync and video decoding to a local file, to help diagnose an issue you're seeing."
                }
                Item {
                    width: parent.width
                    implicitHeight: Math.max(loggingCaption.implicitHeight, loggingSwitch.implicitHeight)
                    ProText {
                        id: loggingCaption
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Enable diagnostic logging"
                        pointSize: 13
                    }
                    BrandSwitch {
                        id: loggingSwitch
                        objectName: "loggingSwitch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        label: "Write a diagnostic log"
                        isOn: view.controller.loggingEnabled
                        tint: ProTheme.accent
                        width: 34
                        height: 20
                        inset: 2
                        onToggleRequested: view.controller.loggingEnabled = !view.controller.loggingEnabled
                    }
                }
                Note {
                    text: "Reproduce the issue, then use the button below to find the log files and attach them to your message."
                }
                ActionButton {
                    objectName: "revealButton"
                    text: "Reveal Log Folder in File Manager"
                    onClicked: view.controller.revealLogFolder()
                }
                SectionHeader { text: "Maintenance" }
                Note {
                    text: view.controller.freshStartNote
                }
                ActionButton {
                    objectName: "clearButton"
                    text: view.controller.clearTitle
                    labelColor: view.controller.clearColor
                    outlineColor: view.controller.clearColor
                    onClicked: view.controller.clearPreferences()
                }
                SectionHeader { text: "System Info" }
                ActionButton {
                    objectName: "copyButton"
                    text: view.controller.copyTitle
                    onClicked: view.controller.copySystemInfo()
                }
            }
        }

        Rectangle { width: parent.width; height: 1; color: ProTheme.border }

        Item {
            id: footer
            width: parent.width
            height: doneButton.implicitHeight + 28
            ProWideButton {
                id: doneButton
                objectName: "doneButton"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 110
                title: "Done"
                tint: ProTheme.accent
                borderOnly: false
                onClicked: view.controller.close()
            }
        }
    }
}
