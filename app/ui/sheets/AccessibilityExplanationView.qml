// The explanation shown before the Accessibility permission is asked for.
import QtQuick
import Quorvelle.Ui

DialogChrome {
    id: sheet

    ProText {
        objectName: "explanation"
        width: parent.width
        text: sheet.presenter.explanation
        color: ProTheme.textSecondary
        wrapMode: Text.Wrap
    }
    DialogFooter {
        presenter: sheet.presenter
    }
}
