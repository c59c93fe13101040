// The warning that Machine Control is not set up. The message is the kit's one rich text: a
// StyledText built by the presenter from constants only, with the wand symbol as an inline
// picture in accentText; the words take the text's own colour, textSecondary. A screen reader
// reads the words.
import QtQuick
import Quorvelle.Ui

DialogChrome {
    id: sheet

    Text {
        objectName: "message"
        width: parent.width
        textFormat: Text.StyledText
        text: sheet.presenter.messageText
        Accessible.role: Accessible.StaticText
        Accessible.name: sheet.presenter.messageWords
        color: ProTheme.textSecondary
        font: ProTheme.font(13)
        wrapMode: Text.Wrap
    }
    DialogFooter {
        presenter: sheet.presenter
    }
}
