// A footer button of the dialog frame: its label at 13 (medium when primary, regular when
// secondary) centred in the whole width it is given, 6 above and below; a 1-point outline of
// radius 6 with continuous corners, `accent` with an `accentText` label when primary, white at
// 0.16 with a `textPrimary` label when secondary. The whole rectangle takes clicks.
import QtQuick
import Quorvelle.Ui

ProWideButton {
    property bool primary: true

    tint: ProTheme.accent
    borderOnly: !primary
    titleColor: primary ? ProTheme.accentText : ProTheme.textPrimary
    titleWeight: primary ? Font.Medium : Font.Normal
}
