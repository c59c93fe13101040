// One glow of the connection flash: the flash text's shape, blurred by `radius`, in the glow
// colour at `strength`, laid behind the text.
import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvelle.Ui

Glow {
    property color glowColor
    property real strength

    anchors.fill: source
    transparentBorder: true
    samples: 1 + 2 * Math.ceil(radius)
    color: Qt.rgba(glowColor.r, glowColor.g, glowColor.b, strength)
}
