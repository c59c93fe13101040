// The console's preview column: the title row with the loaded video's format and the pop-out
// button, the 16:9 preview area, the transport row, the reel track and the hint row.
//
// The preview area, from the bottom: the live preview with the band-placement overlay (or, popped
// out, the placeholder), rounded together by the outline's corners; the no-video text;
// the simulated-waveform badge; one status message; the connection flash. Files dropped on the
// area go to the console's file hand-off. Only the live preview and the placeholder take clicks
// (their context menus, the overlay's drags). Every text, colour and rule comes from the
// controller.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvelle.Ui

ColumnLayout {
    id: pane
    required property ConsolePreviewController controller
    // The console's transport row, laid in the third row; empty until it comes.
    property Component transportRow: null

    spacing: 8

    // ---- Title row ----
    RowLayout {
        objectName: "titleRow"
        Layout.fillWidth: true

        ProText {
            objectName: "title"
            text: pane.controller.title
            pointSize: 12.5
            tracking: 1
            color: ProTheme.textSecondary
        }
        Item {
            Layout.fillWidth: true
        }
        ProText {
            objectName: "formatText"
            visible: text !== ""
            text: pane.controller.formatText
            pointSize: 12.5
            color: ProTheme.textSecondary
        }
        Hint {
            objectName: "popOutHint"
            text: pane.controller.popOutHint

            AbstractButton {
                id: popOutButton
                objectName: "popOutButton"
                padding: 1
                enabled: pane.controller.popOutEnabled
                opacity: pane.controller.popOutOpacity
                implicitWidth: popOutIcon.width + leftPadding + rightPadding
                implicitHeight: popOutIcon.height + topPadding + bottomPadding
                Accessible.name: pane.controller.popOutName
                Accessible.description: pane.controller.popOutHint
                contentItem: Item {
                    SymbolIcon {
                        id: popOutIcon
                        objectName: "popOutIcon"
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        name: pane.controller.popOutIcon
                        tint: ProTheme.textSecondary
                    }
                }
                onClicked: pane.controller.togglePopOut()
            }
        }
    }

    // ---- Preview area ----
    Item {
        id: area
        objectName: "previewArea"
        Layout.fillWidth: true
        Layout.fillHeight: true

        Item {
            id: picture
            objectName: "previewPicture"
            anchors.centerIn: parent
            width: Math.min(area.width, area.height * pane.controller.aspect)
            height: width / pane.controller.aspect

            // The video layer. Its frames are drawn once, straight into the window: the outline
            // over it rounds its corners in the console's background colour.
            Loader {
                objectName: "videoLayer"
                anchors.fill: parent
                // The overlay's handles stay inside the picture (a scissor, no offscreen pass).
                clip: true
                sourceComponent: pane.controller.poppedOut ? placeholder : live
            }

            SmoothRect {
                objectName: "outline"
                // The stroke centred on the picture's edge.
                anchors.fill: parent
                anchors.margins: -overhang
                radius: 8
                outsideColor: ProTheme.bg
                strokeColor: pane.controller.poppedOut ? pane.controller.placeholderOutlineColor
                                                       : pane.controller.liveOutlineColor
                strokeWidth: pane.controller.poppedOut ? pane.controller.placeholderOutlineWidth
                                                       : pane.controller.liveOutlineWidth
            }

            ProText {
                objectName: "noVideoText"
                anchors.horizontalCenter: parent.horizontalCenter
                // Clear of the burnt-in timecode box drawn on the picture without video.
                y: pane.controller.noVideoTextY(Qt.size(parent.width, parent.height),
                                                Qt.size(width, height), pane.controller.poppedOut,
                                                pane.controller.placement.tcVisible,
                                                pane.controller.placement.tcRect)
                visible: pane.controller.noVideoVisible
                text: pane.controller.noVideoText
                pointSize: 13.5
                color: ProTheme.textSecondary
            }

            Rectangle {
                objectName: "simulatedBadge"
                visible: pane.controller.badgeVisible
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                width: badgeText.implicitWidth + 20
                height: badgeText.implicitHeight + 10
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.55)

                ProText {
                    id: badgeText
                    anchors.centerIn: parent
                    text: pane.controller.badgeText
                    pointSize: 12
                    weight: Font.Medium
                    color: ProTheme.textSecondary
                }
            }

            OutlinedMessage {
                objectName: "statusMessage"
                visible: pane.controller.statusVisible
                x: 18
                width: parent.width - 36
                y: pane.controller.statusAtTop ? 28 : (parent.height - height) / 2
                text: pane.controller.statusText
                color: pane.controller.statusColor
            }

            // The connection flash: always in place, drawn at the flash's opacity. Both values
            // move to each new target over the pulse step's duration and curve on the model's
            // clock (the controller moves them), not frame by frame in the scene graph.
            Item {
                id: connectionFlash
                objectName: "connectionFlash"
                anchors.fill: parent
                opacity: pane.controller.shownFlashOpacity
                property real glowRadius: pane.controller.shownGlowRadius

                Item {
                    id: flashText
                    // Whole pixels, so the glows' copies of the text stay sharp.
                    x: Math.round(parent.width / 2 - width / 2)
                    y: Math.round(parent.height / 4 - height / 2)
                    width: flashLabel.implicitWidth
                    height: flashLabel.implicitHeight

                    ConnectionGlow {
                        source: flashLabel
                        glowColor: pane.controller.flashColor
                        strength: 0.25
                        radius: 5 * connectionFlash.glowRadius
                        maxRadius: 5 * pane.controller.glowRadiusPeak
                    }
                    ConnectionGlow {
                        source: flashLabel
                        glowColor: pane.controller.flashColor
                        strength: 0.55
                        radius: 2.5 * connectionFlash.glowRadius
                        maxRadius: 2.5 * pane.controller.glowRadiusPeak
                    }
                    ConnectionGlow {
                        source: flashLabel
                        glowColor: pane.controller.flashColor
                        strength: 0.95
                        radius: connectionFlash.glowRadius
                        maxRadius: pane.controller.glowRadiusPeak
                    }
                    ProText {
                        id: flashLabel
                        objectName: "flashText"
                        text: pane.controller.flashText
                        pointSize: 22
                        weight: Font.Bold
                        color: pane.controller.flashColor
                    }
                }
            }

            ReelDropArea {
                id: dropArea
                objectName: "previewDropArea"
                anchors.fill: parent
                onTargetedChanged: pane.controller.isDropTargeted = targeted
                onFilesDropped: (urls) => pane.controller.handOff(urls)
            }
        }
    }

    // ---- Transport row ----
    RowLayout {
        objectName: "transportRow"
        Layout.fillWidth: true
        Layout.topMargin: 2
        spacing: 10

        Loader {
            sourceComponent: pane.transportRow
            Layout.fillWidth: true
        }
    }

    // ---- Reel track ----
    ReelTrackView {
        objectName: "reelTrack"
        controller: pane.controller.reelTrack
        Layout.fillWidth: true
    }

    // ---- Hint row ----
    RowLayout {
        objectName: "hintRow"
        Layout.fillWidth: true
        spacing: 8

        SymbolIcon {
            width: 15
            height: 15
            name: pane.controller.hintIcon
            tint: ProTheme.textSecondary
        }
        ProText {
            objectName: "hintText"
            text: pane.controller.hintText
            pointSize: 12.5
            color: ProTheme.textSecondary
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }

    // The live preview and the overlay over it, with the menu that holds "Pop Out" while a video
    // is loaded (none otherwise).
    Component {
        id: live

        Item {
            objectName: "livePreview"

            PreviewGlView {
                id: view
                objectName: "previewView"
                anchors.fill: parent
                label: pane.controller.previewLabel
                preferredFramesPerSecond: pane.controller.previewFramesPerSecond
                colorSpaceName: pane.controller.colorSpaceName
                Component.onCompleted: pane.controller.attachPreview(view)
            }
            WaveformPlacementOverlay {
                objectName: "placementOverlay"
                anchors.fill: parent
                controller: pane.controller.placement
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: if (pane.controller.popOutMenuAvailable) liveMenu.popup()
            }
            ContextMenu {
                id: liveMenu
                objectName: "liveMenu"
                ContextMenuItem {
                    objectName: "popOutEntry"
                    text: pane.controller.popOutMenuText
                    onTriggered: pane.controller.popOut()
                }
            }
        }
    }

    // The placeholder while the video is shown in its own window, with the menu "Pop In".
    Component {
        id: placeholder

        Rectangle {
            objectName: "placeholder"
            color: "black"

            Column {
                anchors.centerIn: parent
                spacing: 8

                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 30
                    height: 30
                    name: pane.controller.placeholderIcon
                    tint: ProTheme.textSecondary
                }
                ProText {
                    objectName: "placeholderText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: pane.controller.placeholderText
                    pointSize: 13.5
                    color: ProTheme.textSecondary
                }
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: placeholderMenu.popup()
            }
            ContextMenu {
                id: placeholderMenu
                objectName: "placeholderMenu"
                ContextMenuItem {
                    objectName: "popInEntry"
                    text: pane.controller.popInMenuText
                    onTriggered: pane.controller.popIn()
                }
            }
        }
    }
}
