// The reel timeline strip under the console's preview: the reels as blocks on a horizontally
// scrolling strip fitted to its width, the playhead, scrubbing and file drops. Without reels it
// shows nothing and takes no drop. Everything it shows and decides comes from its controller.
import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvelle.Ui

Item {
    id: view
    required property ReelTrackController controller

    implicitHeight: controller.trackHeight
    height: controller.trackHeight

    Binding {
        target: view.controller
        property: "viewportWidth"
        value: view.width
    }
    Binding {
        target: view.controller
        property: "pixelRatio"
        value: Screen.devicePixelRatio
    }
    Binding {
        target: view.controller
        property: "contentX"
        value: scroller.contentX
    }
    Binding {
        target: view.controller
        property: "dropTargeted"
        value: dropArea.targeted
    }
    Component.onCompleted: controller.appeared(width)
    Component.onDestruction: controller.disappeared()
    onVisibleChanged: visible ? controller.appeared(width) : controller.disappeared()

    Item {
        id: strip
        objectName: "strip"
        anchors.fill: parent
        visible: view.controller.hasItems

        SmoothRect {
            id: clipShape
            anchors.fill: parent
            visible: false
            radius: 8
            fillColor: "white"
        }

        // The strip's contents, clipped to its rounded rectangle.
        Item {
            anchors.fill: parent
            layer.enabled: true
            layer.effect: OpacityMask {
                // A painted item is a texture provider only on the render thread: the mask
                // reaches the effect through a source of its own.
                maskSource: ShaderEffectSource {
                    sourceItem: clipShape
                    hideSource: true
                }
            }

            SmoothRect {
                anchors.fill: parent
                radius: 8
                fillColor: ProTheme.panel
            }

            Flickable {
                id: scroller
                objectName: "scroller"
                anchors.fill: parent
                contentWidth: view.controller.contentWidth
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds

                Item {
                    id: content
                    objectName: "content"
                    width: view.controller.contentWidth
                    height: view.controller.trackHeight

                    // Scrubbing: a plain press scrubs, with no drag threshold; the scroll view
                    // may not take the drag over.
                    MouseArea {
                        objectName: "scrubArea"
                        anchors.fill: parent
                        preventStealing: true
                        onPressed: (mouse) => view.controller.scrubChanged(mouse.x)
                        onPositionChanged: (mouse) => view.controller.scrubChanged(mouse.x)
                        onReleased: (mouse) => view.controller.scrubEnded(mouse.x)
                        onCanceled: view.controller.scrubEnded(mouseX)
                    }

                    Rectangle {
                        objectName: "rail"
                        y: (parent.height - height) / 2
                        width: parent.width
                        height: 6
                        radius: 3
                        color: Qt.rgba(1, 1, 1, 0.06)
                    }

                    Repeater {
                        model: view.controller.blocks
                        delegate: ReelBlockView {
                            y: 5
                            height: view.controller.trackHeight - 10
                        }
                    }

                    PlayheadMarkerItem {
                        objectName: "playhead"
                        x: view.controller.playheadX - 5
                        width: 9
                        height: view.controller.trackHeight
                        color: ProTheme.playheadRed
                    }
                }
            }
        }

        SmoothRect {
            objectName: "outline"
            anchors.fill: parent
            anchors.margins: -overhang
            radius: 8
            strokeColor: view.controller.outlineColor
            strokeWidth: view.controller.outlineWidth
        }

        ReelDropArea {
            id: dropArea
            objectName: "dropArea"
            anchors.fill: parent
            onFilesDropped: (urls) => view.controller.addReels(urls)
        }
    }
}
