// An alert: the message as given and one button.
import QtQuick
import Quorvelle.Ui

DialogChrome {
    id: sheet

    ProText {
        objectName: "message"
        width: parent.width
        text: sheet.presenter.message
        color: ProTheme.textSecondary
        wrapMode: Text.Wrap
    }
    DialogFooter {
        presenter: sheet.presenter
    }
}
