// How an automatic set-up ended: the optional message and reminder, the Accessibility note when
// the application is not trusted, and "OK".
import QtQuick
import Quorvelle.Ui

DialogChrome {
    id: sheet

    ProText {
        objectName: "message"
        visible: sheet.presenter.hasMessage
        width: parent.width
        text: sheet.presenter.message
        color: sheet.presenter.messageColor
        wrapMode: Text.Wrap
    }
    ProText {
        objectName: "reminder"
        visible: sheet.presenter.hasReminder
        width: parent.width
        text: sheet.presenter.reminder
        pointSize: 12
        color: ProTheme.textSecondary
        wrapMode: Text.Wrap
    }
    ProText {
        objectName: "trustNote"
        visible: sheet.presenter.showsTrustNote
        width: parent.width
        text: sheet.presenter.trustNote
        pointSize: 12
        color: ProTheme.textSecondary
        wrapMode: Text.Wrap
    }
    DialogFooter {
        presenter: sheet.presenter
    }
}
