// The kit's text: shown data is always plain text, never rich text. Every view draws its texts
// with it (a test refuses Text and Label elsewhere in the module).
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
}
