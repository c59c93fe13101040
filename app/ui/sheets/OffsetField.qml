// One field column of the video output offset sheet: the field (80 × 26 of text, 8 of padding
// left and right, in an outlined box) with the unit beside it, and the caption under them. The
// text mirrors `value` (edits come back through `valueEdited`); Return emits `submitted`.
import QtQuick
import Quorvelle.Ui

Column {
    id: column
    property alias field: input
    property string value: ""
    property string caption: ""
    // What the field holds, as a screen reader names it; the caption is its description.
    property string name: ""
    property string unit: ""
    property string placeholder: ""
    signal valueEdited(string value)
    signal submitted()

    spacing: 6

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        SmoothRect {
            width: 80 + 16
            height: 26
            radius: 6
            fillColor: ProTheme.bg
            strokeWidth: 1
            strokeColor: Qt.rgba(1, 1, 1, 0.16)

            TextInput {
                id: input
                x: 8
                width: 80
                height: 26
                text: column.value
                horizontalAlignment: TextInput.AlignHCenter
                verticalAlignment: TextInput.AlignVCenter
                font: ProTheme.font(13, Font.Normal, true, 0)
                color: ProTheme.textPrimary
                selectionColor: ProTheme.selection
                selectedTextColor: ProTheme.selectedText
                clip: true
                activeFocusOnTab: true
                Accessible.role: Accessible.EditableText
                Accessible.name: column.name
                Accessible.description: column.caption
                onTextEdited: column.valueEdited(text)

                ReturnKeyClaim {
                    target: input
                    onPressed: column.submitted()
                }
                EditableWhileFocused { target: input }
                SelectAllOnFocus { target: input }
            }
            ProText {
                anchors.fill: input
                visible: input.text.length === 0
                text: column.placeholder
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                pointSize: 13
                mono: true
                color: ProTheme.textSecondary
            }
        }
        ProText {
            anchors.verticalCenter: parent.verticalCenter
            text: column.unit
            pointSize: 13
            color: ProTheme.textSecondary
        }
    }
    ProText {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, column.width)
        horizontalAlignment: Text.AlignHCenter
        text: column.caption
        pointSize: 11.5
        color: ProTheme.textSecondary
        elide: Text.ElideRight
    }
}
