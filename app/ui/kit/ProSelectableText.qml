// Plain text the user can select and copy (a path, for one), read-only, in the kit's font. A
// screen reader reads it as the text it shows, as it reads a ProText.
import QtQuick
import Quorvelle.Ui

TextEdit {
    property real pointSize: 12
    property int weight: Font.Normal
    property bool mono: false

    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: ProTheme.textPrimary
    selectionColor: ProTheme.selection
    selectedTextColor: ProTheme.selectedText
    font: ProTheme.font(pointSize, weight, mono, 0, false)
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.selectableText: true
    Accessible.readOnly: true
}
