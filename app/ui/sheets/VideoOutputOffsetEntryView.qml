// The video output offset sheet: the explanation, the preview and card fields side by side (20
// apart, half the row each), the error line once a submit was refused, and Cancel / OK. Return in
// either field submits; the preview field has the focus when the sheet is shown.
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
    Row {
        width: parent.width
        spacing: 20

        OffsetField {
            objectName: "previewColumn"
            width: (parent.width - parent.spacing) / 2
            field.objectName: "previewField"
            field.focus: true
            value: sheet.presenter.previewText
            caption: sheet.presenter.previewCaption
            name: sheet.presenter.previewFieldName
            unit: sheet.presenter.unit
            placeholder: sheet.presenter.placeholder
            onValueEdited: (text) => sheet.presenter.previewText = text
            onSubmitted: sheet.presenter.primary()
        }
        OffsetField {
            objectName: "cardColumn"
            width: (parent.width - parent.spacing) / 2
            field.objectName: "cardField"
            value: sheet.presenter.cardText
            caption: sheet.presenter.cardCaption
            name: sheet.presenter.cardFieldName
            unit: sheet.presenter.unit
            placeholder: sheet.presenter.placeholder
            onValueEdited: (text) => sheet.presenter.cardText = text
            onSubmitted: sheet.presenter.primary()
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
