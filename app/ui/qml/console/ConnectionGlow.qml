// One glow of the connection flash: the flash text's shape (`source`, a sibling item), blurred by
// `radius`, in the glow colour at `strength`, laid behind the text, with a copy of the text over
// it (as Qt's Glow draws them).
//
// The blur is drawn into a texture and every frame draws that texture: the blur runs again only
// when the radius, colour or text change (each step of a pulse), never for a frame in which none
// of them did. The texture is whole pixels, holds the glow's whole reach at `maxRadius` and keeps
// the text on the same pixel grid, so it is drawn one to one, without resampling. It holds the
// blur alone: the flash's opacity then applies to the glow and to the copy of the text one after
// the other, as it does to a glow drawn straight into the window.
import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvelle.Ui

Item {
    id: glow
    property Item source
    property color glowColor
    property real strength
    property real radius
    // The largest radius the glow takes: its sample count stays fixed while the radius moves
    // (each new count would build a new blur shader, frame after frame of an animation).
    property real maxRadius

    // The blur's radius and samples grow with the screen's pixel ratio, as in Qt's Glow.
    readonly property real pixelRatio: Screen.devicePixelRatio
    // How far past the text the blur reaches, in whole pixels.
    readonly property int reach: Math.ceil(maxRadius * pixelRatio) + 1

    x: source ? source.x : 0
    y: source ? source.y : 0
    width: source ? source.width : 0
    height: source ? source.height : 0

    Item {
        x: -glow.reach
        y: -glow.reach
        width: Math.ceil(glow.width) + 2 * glow.reach
        height: Math.ceil(glow.height) + 2 * glow.reach
        layer.enabled: true
        // Floats: the faint edge of a glow keeps its colour as the blur computed it (eight bits
        // per channel round its colour and its coverage apart, several levels off once drawn;
        // half floats still left a level too many on about a hundred pixels).
        layer.format: ShaderEffectSource.RGBA32F

        GaussianBlur {
            id: blur
            x: glow.reach
            y: glow.reach
            width: glow.width
            height: glow.height
            source: glow.source
            transparentBorder: true
            samples: (1 + 2 * Math.ceil(glow.maxRadius)) * glow.pixelRatio
            radius: glow.radius * glow.pixelRatio
            // Coloured as Glow colours it: the shape's alpha in the glow colour, widened by
            // Glow's default spread of 0.5.
            _alphaOnly: true
            _color: Qt.rgba(glow.glowColor.r, glow.glowColor.g, glow.glowColor.b, glow.strength)
            _thickness: 0.5
        }
    }

    // The copy of the text that Glow draws over its blur, from the same texture of the text.
    ShaderEffect {
        x: blur._outputRect.x
        y: blur._outputRect.y
        width: blur._outputRect.width
        height: blur._outputRect.height
        property variant source: blur._output
    }
}
