// The start-timecode sheet: the explanation, the timecode field in its outlined box (200 × 26,
// 8 of padding left and right, 4 above and below, centred), the error line once a submit was
// refused, and Cancel / OK. The field has the focus when the sheet is shown; Return in it
// submits like OK.
import QtQuick
import Quorvelle.Ui

DialogChrome {
    id: sheet

    ProText {
        objectName: "explanation"
        width: parent.width
        text: sheet.presenter.explanation
        pointSize: 13
        color: ProTheme.textSecondary
        wrapMode: Text.Wrap
    }
    Item {
        width: parent.width
        implicitHeight: fieldBox.height
        height: implicitHeight

        SmoothRect {
            id: fieldBox
            objectName: "timecodeBox"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200 + 16
            height: 26 + 8
            radius: 6
            fillColor: ProTheme.bg
            strokeWidth: 1
            strokeColor: Qt.rgba(1, 1, 1, 0.16)

            TimecodeField {
                objectName: "timecodeField"
                // Typing and Return work as soon as the sheet is shown.
                focus: true
                Accessible.role: Accessible.EditableText
                Accessible.name: sheet.presenter.title
                x: 8
                y: 4
                width: 200
                height: 26
                value: sheet.presenter.text
                dropFrame: sheet.presenter.dropFrame
                onValueEdited: (text) => sheet.presenter.text = text
                onSubmitted: sheet.presenter.primary()
            }
        }
    }
    ProText {
        objectName: "invalidMessage"
        visible: sheet.presenter.showInvalid
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: sheet.presenter.invalidMessage
        pointSize: 12
        color: ProTheme.playheadRed
    }
    DialogFooter {
        presenter: sheet.presenter
    }
}
