// The five characteristic rows of a reel (codec with its badge, resolution, frame rate,
// duration, start timecode with "Edit…"), 5 apart; `details` is the map the source card's
// controller gives (reelDetailRows).
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Column {
    id: rows
    required property var details
    property string editLabel
    signal editClicked()

    width: parent ? parent.width : implicitWidth
    spacing: 5

    component DetailRow: Item {
        id: row
        property string label
        default property alias value: valueHolder.data
        width: rows.width
        implicitHeight: Math.max(labelText.implicitHeight, valueHolder.childrenRect.height)
        ProText {
            id: labelText
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            color: ProTheme.textSecondary
        }
        Item {
            id: valueHolder
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }

    DetailRow {
        label: "Codec"
        Row {
            spacing: 6
            ProText {
                objectName: "detailCodec"
                anchors.verticalCenter: parent.verticalCenter
                text: rows.details.codec
            }
            CodecBadge {
                objectName: "codecBadge"
                anchors.verticalCenter: parent.verticalCenter
                text: rows.details.badgeText
                textColor: rows.details.badgeColor
                background: rows.details.badgeBackground
                tooltip: rows.details.badgeTooltip
            }
        }
    }
    DetailRow {
        label: "Resolution"
        ProText {
            objectName: "detailResolution"
            text: rows.details.resolution
        }
    }
    DetailRow {
        label: "Framerate"
        ProText {
            objectName: "detailFrameRate"
            text: rows.details.frameRate
        }
    }
    DetailRow {
        label: "Duration"
        ProText {
            objectName: "detailDuration"
            text: rows.details.duration
            mono: true
        }
    }
    DetailRow {
        label: "Start TC"
        Row {
            spacing: 6
            AbstractButton {
                objectName: "detailEditButton"
                anchors.verticalCenter: parent.verticalCenter
                padding: 0
                // Reached with Tab (a click leaves the focus where it is); Space presses it.
                focusPolicy: Qt.TabFocus
                FocusRing {}
                background: Item {}
                Accessible.name: rows.editLabel
                contentItem: ProText {
                    text: rows.editLabel
                    pointSize: 11.5
                    color: ProTheme.accentText
                }
                onClicked: rows.editClicked()
                PointingHandCursor {}
            }
            ProText {
                objectName: "detailStart"
                anchors.verticalCenter: parent.verticalCenter
                text: rows.details.startText
                mono: true
            }
        }
    }
}
