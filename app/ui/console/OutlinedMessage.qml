// A status message over the preview: 22-point semibold text, centred across its lines, with a
// thin dark outline drawn as four black copies offset 1.5 to the left, right, up and down. A
// screen reader reads the message once: the copies are left out of the accessibility tree.
import QtQuick
import Quorvelle.Ui

Item {
    id: message
    property string text
    property color color
    // The width the lines wrap in (the text keeps its own line breaks).
    property real lineWidth: width

    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight

    component Copy: ProText {
        width: message.lineWidth
        text: message.text
        pointSize: 22
        weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }

    Repeater {
        model: [Qt.point(-1.5, 0), Qt.point(1.5, 0), Qt.point(0, -1.5), Qt.point(0, 1.5)]
        delegate: Copy {
            required property point modelData
            x: modelData.x
            y: modelData.y
            color: "black"
            Accessible.ignored: true
        }
    }
    Copy {
        id: face
        objectName: "face"
        color: message.color
    }
}
