// The kit's text: shown data is always plain text, never rich text. Every view draws its texts
// with it (a test refuses Text and Label elsewhere in the module). Each one is a text of the
// accessibility tree, named by what it shows.
import QtQuick
import Quorvelle.Ui

Text {
    property real pointSize: 13
    property int weight: Font.Normal
    property bool mono: false
    property real tracking: 0
    property bool italic: false

    textFormat: Text.PlainText
    color: ProTheme.textPrimary
    font: ProTheme.font(pointSize, weight, mono, tracking, italic)
    // Screen readers read what is shown (Qt Quick 6.4 leaves texts out of the tree otherwise).
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
