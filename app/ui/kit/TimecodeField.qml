// The timecode entry box: a single-line field that formats typed digits as HH:MM:SS:FF
// (HH:MM:SS;FF with `dropFrame`) as the user types, mirrors the enclosing view's string `value`
// (its edits come back through `valueEdited`) and emits `submitted` on Return or Enter. It draws no
// border, background or focus ring: the enclosing view gives it its size and its box. The rules
// live in TimecodeFieldCoordinator.
import QtQuick
import Quorvelle.Ui

TextInput {
    id: field
    property string value: ""
    property bool dropFrame: false
    signal valueEdited(string value)
    signal submitted()

    horizontalAlignment: TextInput.AlignHCenter
    verticalAlignment: TextInput.AlignVCenter
    font: ProTheme.font(13, Font.Normal, true, 0)
    color: ProTheme.textPrimary
    selectionColor: ProTheme.selection
    selectedTextColor: ProTheme.selectedText
    clip: true
    activeFocusOnTab: true

    onTextEdited: coordinator.edited()

    TimecodeFieldCoordinator {
        id: coordinator
        input: field
        value: field.value
        dropFrame: field.dropFrame
        onValueEdited: (text) => field.valueEdited(text)
    }
    ReturnKeyClaim {
        target: field
        onPressed: field.submitted()
    }
    EditableWhileFocused { target: field }
    SelectAllOnFocus { target: field }
}
