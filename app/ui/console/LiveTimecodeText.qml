// The live session timecode of the console's footer and transport row.
import QtQuick
import Quorvelle.Ui

ProText {
    required property LiveTimecode readout

    text: readout.text
    pointSize: 12.5
    mono: true
    color: ProTheme.textSecondary
    Component.onCompleted: readout.start()
    Component.onDestruction: readout.stop()
    onVisibleChanged: visible ? readout.start() : readout.stop()
}
