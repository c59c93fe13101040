// One glow of the connection flash: the flash text's shape, blurred by `radius`, in the glow
// colour at `strength`, laid behind the text.
import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvelle.Ui

Glow {
    property color glowColor
    property real strength
    // The largest radius the glow takes: its sample count stays fixed while the radius moves
    // (each new count would build a new blur shader, frame after frame of an animation).
    property real maxRadius

    anchors.fill: source
    transparentBorder: true
    samples: 1 + 2 * Math.ceil(maxRadius)
    color: Qt.rgba(glowColor.r, glowColor.g, glowColor.b, strength)
}
