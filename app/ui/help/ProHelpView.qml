// The Getting Started window's content, 485 wide and as tall as the auxiliary windows
// (AuxWindowMetrics), centred in the window: the header, a divider, the scrolling list of the
// eight steps with the two automatic set-up rows under steps 2 and 7, a second divider and the
// footer with "Done". While more of the list lies below, a cue fades in on the bottom edge; it
// takes no clicks or wheel turns, which reach the list beneath. The step bodies are the
// module's styled texts, built by the controller from constants only. The list takes the focus
// (at first and from Tab, before Done) and scrolls with the keys (KeyScroll).
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Rectangle {
    id: view
    required property ProHelpController controller

    implicitWidth: 485
    implicitHeight: AuxWindowMetrics.height
    color: ProTheme.bg

    // A numbered step: the badge and the title, then the body under the title.
    component Step: Column {
        id: step
        required property var entry

        width: parent.width
        spacing: 5

        Row {
            spacing: 8

            Item {
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter

                ProText {
                    objectName: "stepNumber"
                    anchors.centerIn: parent
                    text: step.entry.number
                    pointSize: 14.5
                    weight: Font.Bold
                    color: ProTheme.accentText
                }
                SmoothRect {
                    anchors.fill: parent
                    anchors.margins: -overhang
                    radius: 10
                    strokeWidth: 1.5
                    strokeColor: ProTheme.accent
                }
            }
            ProText {
                objectName: "stepTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: step.entry.title
                pointSize: 15
                weight: Font.DemiBold
            }
        }
        Text {
            objectName: "stepBody"
            visible: step.entry.hasBody
            x: 28
            width: parent.width - 28
            textFormat: Text.StyledText
            text: step.entry.body
            Accessible.role: Accessible.StaticText
            Accessible.name: step.entry.bodyText
            color: ProTheme.textSecondary
            font: ProTheme.font(14)
            wrapMode: Text.Wrap
        }
    }

    // An automatic set-up row: the button, the hint, the status line; indented under its step.
    component SetupRow: Column {
        id: setupRow
        required property AutoConfigureRow row

        width: parent.width
        leftPadding: 28
        spacing: 6

        // Where this system never lets the application drive the DAW: what to do by hand.
        ProText {
            objectName: "setupManualLine"
            visible: !setupRow.row.automatic
            width: parent.width - parent.leftPadding
            text: setupRow.row.manualLine
            pointSize: 13
            wrapMode: Text.Wrap
        }
        ProText {
            objectName: "setupManualSteps"
            visible: !setupRow.row.automatic
            width: parent.width - parent.leftPadding
            text: setupRow.row.manualSteps
            pointSize: 12
            color: ProTheme.secondaryLabel
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "configureButton"
            visible: setupRow.row.automatic
            enabled: setupRow.row.buttonEnabled
            Accessible.role: Accessible.Button
            Accessible.name: setupRow.row.buttonTitle
            Accessible.description: setupRow.row.statusLine
            leftPadding: 9
            rightPadding: 9
            topPadding: 4
            bottomPadding: 4
            onClicked: setupRow.row.click()

            contentItem: Row {
                spacing: 6

                // A small spinner of eight fading spokes in the label's colour.
                BusyIndicator {
                    id: busy
                    objectName: "progressIndicator"
                    visible: setupRow.row.running
                    running: setupRow.row.running
                    anchors.verticalCenter: parent.verticalCenter
                    padding: 0
                    contentItem: Item {
                        implicitWidth: 16
                        implicitHeight: 16

                        Repeater {
                            model: 8
                            Rectangle {
                                required property int index
                                x: 7
                                y: 0
                                width: 2
                                height: 5
                                radius: 1
                                color: ProTheme.accentText
                                opacity: (index + 1) / 8
                                transform: Rotation {
                                    origin.x: 1
                                    origin.y: 8
                                    angle: index * 45
                                }
                            }
                        }
                        RotationAnimator on rotation {
                            from: 0
                            to: 360
                            duration: 1000
                            loops: Animation.Infinite
                            running: busy.running && busy.visible
                        }
                    }
                }
                SymbolIcon {
                    objectName: "wandSymbol"
                    visible: !setupRow.row.running
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    name: "wand.and.stars"
                    tint: ProTheme.accentText
                }
                ProText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: setupRow.row.buttonTitle
                    pointSize: 14
                    color: ProTheme.accentText
                }
            }
            background: Item {
                SmoothRect {
                    anchors.fill: parent
                    anchors.margins: -overhang
                    radius: 6
                    strokeWidth: 1
                    strokeColor: ProTheme.accent
                }
            }
            PointingHandCursor {}
        }
        ProText {
            objectName: "setupHint"
            visible: setupRow.row.automatic
            width: parent.width - parent.leftPadding
            text: setupRow.row.hint
            pointSize: 12
            color: ProTheme.secondaryLabel
            wrapMode: Text.Wrap
        }
        ProText {
            objectName: "setupStatus"
            visible: setupRow.row.hasStatusLine
            width: parent.width - parent.leftPadding
            text: setupRow.row.statusLine
            color: setupRow.row.statusColor
            wrapMode: Text.Wrap
        }
    }

    // Escape while the window has the focus (a sheet's own Escape blocks it while one is up).
    Shortcut {
        sequence: "Escape"
        onActivated: view.controller.close()
    }

    Item {
        id: content
        objectName: "helpContent"
        anchors.centerIn: parent
        width: 485
        height: AuxWindowMetrics.height

        Item {
            id: header
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: headerTitle.implicitHeight + 16 + 12

            ProText {
                id: headerTitle
                objectName: "helpTitle"
                x: 18
                y: 16
                text: "Getting Started"
                pointSize: 15.5
                weight: Font.DemiBold
            }
        }
        Rectangle {
            id: topDivider
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            height: 1
            color: ProTheme.border
        }

        Item {
            id: scrollArea
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: topDivider.bottom
            anchors.bottom: bottomDivider.top

            HeightReporter {
                onHeightReported: (h) => view.controller.reportContainerHeight(h)
            }

            Flickable {
                id: scroller
                objectName: "helpScroller"
                anchors.fill: parent
                contentWidth: width
                contentHeight: list.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                // The list has the focus when the window opens and from Tab: the arrow keys, Page
                // Up and Page Down, Home and End read on through the steps.
                focus: true
                activeFocusOnTab: true
                Accessible.role: Accessible.Pane
                Accessible.name: "Getting Started steps"
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                    Accessible.name: "Getting Started steps"
                }
                KeyScroll {
                    id: keys
                    flickable: scroller
                }
                // Tab moves the steps with the focus.
                FocusInView {
                    flickable: scroller
                }

                // The end marker's bottom edge, measured from the top of the visible area.
                readonly property real markerBottom: endMarker.y + endMarker.height - contentY
                onMarkerBottomChanged: view.controller.reportScrollBottom(markerBottom)
                Component.onCompleted: view.controller.reportScrollBottom(markerBottom)

                Column {
                    id: list
                    width: scroller.width
                    spacing: 8

                    ProText {
                        objectName: "helpSubtitle"
                        x: 18
                        topPadding: 16
                        width: parent.width - 36
                        text: "You can reopen this window anytime from the \u201C?\u201D button."
                        italic: true
                        color: ProTheme.textSecondary
                        wrapMode: Text.Wrap
                    }

                    Column {
                        objectName: "stepList"
                        x: 18
                        topPadding: 18
                        bottomPadding: 18
                        width: parent.width - 36
                        spacing: 18

                        Step { entry: view.controller.steps[0] }
                        Step { entry: view.controller.steps[1] }
                        SetupRow {
                            objectName: "midiAutoConfigureRow"
                            row: view.controller.midiAutoConfigureRow
                        }
                        Step { entry: view.controller.steps[2] }
                        Step { entry: view.controller.steps[3] }
                        Step { entry: view.controller.steps[4] }
                        Step { entry: view.controller.steps[5] }
                        Step { entry: view.controller.steps[6] }
                        SetupRow {
                            objectName: "mtcAutoConfigureRow"
                            row: view.controller.mtcAutoConfigureRow
                        }
                        Step { entry: view.controller.steps[7] }
                    }

                    Item {
                        id: endMarker
                        objectName: "endMarker"
                        width: parent.width
                        height: 1
                    }
                }
            }

            FocusRing {
                objectName: "stepsFocusRing"
                target: scroller
                shown: keys.visualFocus
                anchors.margins: 1
            }

            // The more-below cue: it draws only and takes no events.
            Column {
                objectName: "moreBelowCue"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                enabled: false
                opacity: view.controller.needsScroll ? 1 : 0
                visible: opacity > 0
                Behavior on opacity {
                    NumberAnimation {
                        duration: 250
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: ProTheme.easeOut
                    }
                }

                Rectangle {
                    width: parent.width
                    height: 26
                    gradient: Gradient {
                        GradientStop {
                            position: 0
                            color: Qt.rgba(ProTheme.bg.r, ProTheme.bg.g, ProTheme.bg.b, 0)
                        }
                        GradientStop {
                            position: 1
                            color: ProTheme.bg
                        }
                    }
                }
                Rectangle {
                    width: parent.width
                    height: chevron.height + 3
                    color: ProTheme.bg

                    SymbolIcon {
                        id: chevron
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 20
                        height: 20
                        name: "chevron.compact.down"
                        tint: ProTheme.textSecondary
                    }
                }
            }
        }

        Rectangle {
            id: bottomDivider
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

            ProWideButton {
                id: doneButton
                objectName: "helpDone"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 110
                title: "Done"
                tint: ProTheme.accent
                onClicked: view.controller.close()
            }
        }
    }

    SheetHost {
        presentation: view.controller.sheets
    }
}
