// The console's transport row, under the preview: the follow pill (symbol and text in the
// pill's colour, 8 by 3 of inset, on that colour at 0.18, a capsule), the live timecode and a
// spacer. The pill only shows state.
import QtQuick
import QtQuick.Layouts
import Quorvelle.Ui

RowLayout {
    id: row
    required property ProConsoleController controller

    spacing: 10

    Rectangle {
        objectName: "followPill"
        implicitWidth: pillRow.implicitWidth + 16
        implicitHeight: pillRow.implicitHeight + 6
        radius: height / 2
        color: row.controller.followPill.background

        Row {
            id: pillRow
            x: 8
            y: 3
            spacing: 4

            SymbolIcon {
                objectName: "followPillSymbol"
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                name: row.controller.followPill.symbol
                tint: row.controller.followPill.color
            }
            ProText {
                objectName: "followPillText"
                text: row.controller.followPill.text
                pointSize: 12
                weight: Font.Medium
                color: row.controller.followPill.color
            }
        }
    }

    LiveTimecodeText {
        objectName: "transportTimecode"
        readout: row.controller.transportTimecode
    }

    Item {
        Layout.fillWidth: true
    }
}
