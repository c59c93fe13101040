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
import Qt5Compat.GraphicalEffects.private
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
    // The kernels the application's blur shader is built for: the three glows of the flash at
    // pixel ratios 1 and 2 (app/ui/CMakeLists.txt).
    readonly property var builtKernels: [32, 65, 80, 160, 161, 321]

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

            // Qt's blur writes its weights into the code of a new shader whenever its deviation
            // moves, which it does with the radius: every step of the pulse baked a shader on the
            // main thread and had the software renderer compile it, holding both threads for
            // seconds. The same passes take a shader built with the application instead, whose
            // weights follow the deviation as a uniform. Qt's own stays where it samples pairs of
            // texels (a small kernel at exactly its radius: the inner glow at its peak, a small
            // shader) and for a kernel the application's was not built for.
            function _rebuildShaders() {
                if (!_componentIsComplete)
                    return
                let pass = null
                for (let i = 0; i < children.length && !pass; ++i) {
                    if (children[i].dirstep !== undefined)
                        pass = children[i]
                }
                if (!pass)
                    return
                const pairedTaps = radius == _kernelRadius && _kernelRadius < 64
                if (!pairedTaps && glow.builtKernels.indexOf(_kernelRadius) >= 0) {
                    pass.vertexShader = "qrc:/Quorvelle/Ui/shaders/glow_blur.vert.qsb"
                    pass.fragmentShader =
                        "qrc:/Quorvelle/Ui/shaders/glow_blur_" + _kernelRadius + ".frag.qsb"
                    return
                }
                const shaders = ShaderBuilder.gaussianBlur({
                    radius: _kernelRadius,
                    deviation: Math.max(0.00001, deviation),
                    alphaOnly: _alphaOnly,
                    masked: false,
                    fallback: radius != _kernelRadius
                })
                pass.fragmentShader = shaders.fragmentShader
                pass.vertexShader = shaders.vertexShader
            }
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
