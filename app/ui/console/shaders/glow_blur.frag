#version 440
// One pass of a glow's Gaussian blur over the shape's alpha: KERNEL taps each side, `spread`
// texels apart, weighed by a Gaussian of `deviation` taps, the sum thickened by `thickness` and
// laid in `color`. The weights are worked out here from `deviation`, so one compiled shader serves
// every radius of an animated glow (a blur whose weights are constants in its code needs a new
// shader, baked and compiled, at every step of the animation).

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float spread;
    vec2 dirstep;
    vec4 color;
    float thickness;
    float deviation;
};

layout(binding = 1) uniform sampler2D source;

void main() {
    vec2 pixelStep = dirstep * spread;
    float denominator = 2.0 * deviation * deviation;
    float result = texture(source, qt_TexCoord0).a;
    float weightSum = 1.0;
    for (int r = 1; r <= KERNEL; ++r) {
        float w = exp(-float(r * r) / denominator);
        vec2 offset = pixelStep * float(r);
        result += w * (texture(source, qt_TexCoord0 - offset).a +
                       texture(source, qt_TexCoord0 + offset).a);
        weightSum += 2.0 * w;
    }
    fragColor = mix(vec4(0.0), color, clamp((result / weightSum) / thickness, 0.0, 1.0)) *
                qt_Opacity;
}
