// The five characteristic rows of a reel (codec with its badge, resolution, frame rate,
// duration, start timecode with "Edit…"), 5 apart; `specs` is the map the source card's
// controller gives (reelSpecRows).
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle.Ui

Column {
    id: rows
    required property var specs
    property string editLabel
    signal editClicked()

    width: parent ? parent.width : implicitWidth
    spacing: 5

    component SpecRow: Item {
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

    SpecRow {
        label: "Codec"
        Row {
            spacing: 6
            ProText {
                objectName: "specCodec"
                anchors.verticalCenter: parent.verticalCenter
                text: rows.specs.codec
            }
            CodecBadge {
                objectName: "codecBadge"
                anchors.verticalCenter: parent.verticalCenter
                text: rows.specs.badgeText
                textColor: rows.specs.badgeColor
                background: rows.specs.badgeBackground
                tooltip: rows.specs.badgeTooltip
            }
        }
    }
    SpecRow {
        label: "Resolution"
        ProText {
            objectName: "specResolution"
            text: rows.specs.resolution
        }
    }
    SpecRow {
        label: "Framerate"
        ProText {
            objectName: "specFrameRate"
            text: rows.specs.frameRate
        }
    }
    SpecRow {
        label: "Duration"
        ProText {
            objectName: "specDuration"
            text: rows.specs.duration
            mono: true
        }
    }
    SpecRow {
        label: "Start TC"
        Row {
            spacing: 6
            AbstractButton {
                objectName: "specEditButton"
                anchors.verticalCenter: parent.verticalCenter
                padding: 0
                focusPolicy: Qt.NoFocus
                background: Item {}
                contentItem: ProText {
                    text: rows.editLabel
                    pointSize: 11.5
                    color: ProTheme.accentText
                }
                onClicked: rows.editClicked()
                PointingHandCursor {}
            }
            ProText {
                objectName: "specStart"
                anchors.verticalCenter: parent.verticalCenter
                text: rows.specs.startText
                mono: true
            }
        }
    }
}
