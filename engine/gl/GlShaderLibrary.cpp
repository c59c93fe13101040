#include "engine/gl/GlShaderLibrary.h"

#include <array>

namespace qv {
namespace {

// Conventions shared by every function:
// - Positions are fractions of the frame (x 0..1 left to right, y 0..1 top to bottom). They map to
//   clip space as (2x - 1, 2y - 1): framebuffer row 0 holds the top of the frame, so rendered
//   textures, uploaded images and read-back rows all run top to bottom, the way the pixel buffers
//   do.
// - A rectangle (x0, y0, x1, y1) is 6 vertices: (x0,y0) (x1,y0) (x0,y1) (x1,y0) (x1,y1) (x0,y1).
// - Amplitudes come from a one-row R32F texture read with texelFetch (no storage buffers in 3.00).

// - A frame is drawn without multisampling. Shapes with edges inside pixels (bars, background
//   strips, the timecode box) cover whole pixels around them and weigh their colour by their
//   coverage: the share of four sample positions of the pixel that lie inside them (the standard
//   four-sample pattern, in window coordinates). That is what a multisampled target and its
//   resolve would give, for a fraction of the cost on a software renderer.

#define QV_GLSL_COMMON                                                                   \
    "precision highp float;\n"                                                           \
    "precision highp int;\n"                                                             \
    "precision highp sampler2D;\n"                                                       \
    "vec4 toClip(vec2 p) { return vec4(2.0 * p.x - 1.0, 2.0 * p.y - 1.0, 0.0, 1.0); }\n" \
    "vec2 rectCorner(vec4 r, int v) {\n"                                                 \
    "    if (v == 0) return r.xy;\n"                                                     \
    "    if (v == 1 || v == 3) return r.zy;\n"                                           \
    "    if (v == 4) return r.zw;\n"                                                     \
    "    return r.xw;\n"                                                                 \
    "}\n"

#define QV_GLSL_COVERAGE                                                                     \
    "const vec4 kSampleX = vec4(0.375, 0.875, 0.125, 0.625);\n"                              \
    "const vec4 kSampleY = vec4(0.125, 0.375, 0.625, 0.875);\n"                              \
    "// 1 for each sample position of the pixel inside r (edges on the rasterizer's grid).\n" \
    "vec4 insideRect(vec4 r) {\n"                                                             \
    "    r = floor(r * 256.0 + 0.5) / 256.0;\n"                                               \
    "    vec2 pixel = floor(gl_FragCoord.xy);\n"                                              \
    "    vec4 x = pixel.x + kSampleX;\n"                                                      \
    "    vec4 y = pixel.y + kSampleY;\n"                                                      \
    "    return step(r.x, x) * (1.0 - step(r.z, x)) * step(r.y, y) * (1.0 - step(r.w, y));\n" \
    "}\n"                                                                                     \
    "float rectCoverage(vec4 r) { return 0.25 * dot(insideRect(r), vec4(1.0)); }\n"

constexpr const char* kBlitVertex = QV_GLSL_COMMON R"(
out vec2 v_uv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_uv = (p + 1.0) * 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

constexpr const char* kBlitFragment = QV_GLSL_COMMON R"(
in vec2 v_uv;
uniform sampler2D u_texture;
out vec4 fragColor;
void main() { fragColor = texture(u_texture, v_uv); }
)";

constexpr const char* kBlitP3Fragment = QV_GLSL_COMMON R"(
in vec2 v_uv;
uniform sampler2D u_texture;
out vec4 fragColor;
const mat3 kP3ToRec709 = mat3(
    1.2249401, -0.0420569, -0.0196376,
    -0.2249404, 1.0420571, -0.0786361,
    0.0, 0.0, 1.0982735);
void main() {
    vec4 c = texture(u_texture, v_uv);
    vec3 l = (52.37 / 48.0) * pow(max(c.rgb, 0.0), vec3(2.6));
    l = clamp(kP3ToRec709 * l, 0.0, 1.0);
    vec3 v = mix(1.099 * pow(l, vec3(0.45)) - 0.099, 4.5 * l, lessThan(l, vec3(0.018)));
    fragColor = vec4(v, c.a);
}
)";

constexpr const char* kDownscaleFragment = QV_GLSL_COMMON R"(
in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec2 u_srcTexel;
out vec4 fragColor;
void main() {
    vec2 o = u_srcTexel * 0.5;
    fragColor = (texture(u_texture, v_uv + vec2(-o.x, -o.y)) + texture(u_texture, v_uv + vec2(o.x, -o.y))
               + texture(u_texture, v_uv + vec2(-o.x, o.y)) + texture(u_texture, v_uv + vec2(o.x, o.y)))
              * 0.25;
}
)";

// One bar per instance, grown to the whole pixels it touches (u_inflateX and u_inflateY grow it
// further for the outlines).
constexpr const char* kBarVertex = QV_GLSL_COMMON R"(
uniform sampler2D u_amplitudes;
uniform vec2 u_viewSize;
uniform vec4 u_waveColor;
uniform float u_playheadRatio;
uniform float u_maxHeightFrac;
uniform float u_barWidthFrac;
uniform float u_bandCenterY;
uniform float u_xInsetFrac;
uniform float u_inflateX;
uniform float u_inflateY;
uniform float u_outlineAlpha;
uniform float u_firstOffsetFrac;
uniform float u_stepFrac;
out vec4 v_color;
flat out vec4 v_rectPx;
void main() {
    int i = gl_InstanceID;
    float timeFrac = u_firstOffsetFrac + float(i) * u_stepFrac;
    float extent = 1.0 - 2.0 * u_xInsetFrac;
    float xc = u_xInsetFrac + timeFrac * extent;
    float amp = clamp(texelFetch(u_amplitudes, ivec2(i, 0), 0).r, 0.0, 1.0);
    float baseH = amp * u_maxHeightFrac;
    float halfH = baseH + (baseH > 0.0005 ? u_inflateY : 0.0);
    float halfW = u_barWidthFrac * 0.5 * extent + u_inflateX;
    vec4 px = vec4(xc - halfW, u_bandCenterY - halfH, xc + halfW, u_bandCenterY + halfH) *
              u_viewSize.xyxy;
    v_rectPx = vec4(min(px.xy, px.zw), max(px.xy, px.zw));
    gl_Position = toClip(rectCorner(vec4(floor(v_rectPx.xy), ceil(v_rectPx.zw)), gl_VertexID) /
                         u_viewSize);
    bool past = timeFrac < u_playheadRatio;
    float t = timeFrac / max(u_playheadRatio, 0.0001);
    float a = past ? t * t : 1.0;
    if (u_outlineAlpha > 0.0) {
        v_color = vec4(0.0, 0.0, 0.0, past ? 0.0 : u_outlineAlpha);
    } else {
        vec3 rgb = past ? vec3(0.7) + 0.3 * u_waveColor.rgb : u_waveColor.rgb;
        v_color = vec4(rgb, u_waveColor.a * a);
    }
}
)";

// Outlines overlap their neighbours, so each sample position counts the outlines over it (one
// channel per position, one step per outline, added up); the darkening then follows from the
// counts, as if every outline had been blended over the position in turn.
#define QV_GLSL_OUTLINE_COUNTS                                                                  \
    "uniform sampler2D u_outlineCounts;\n"                                                      \
    "uniform float u_underOutlineAlpha;\n"                                                      \
    "// What the outlines leave of the colour below at each sample position.\n"                 \
    "vec4 underOutlines() {\n"                                                                  \
    "    if (!(u_underOutlineAlpha > 0.0)) return vec4(1.0);\n"                                 \
    "    vec4 n = floor(texelFetch(u_outlineCounts, ivec2(gl_FragCoord.xy), 0) * 255.0 + 0.5);\n" \
    "    vec4 k = pow(vec4(max(1.0 - u_underOutlineAlpha, 1e-6)), n);\n"                        \
    "    return mix(k, vec4(1.0), vec4(equal(n, vec4(0.0))));\n"                                \
    "}\n"

constexpr const char* kBarOutlineCountFragment = QV_GLSL_COMMON QV_GLSL_COVERAGE R"(
in vec4 v_color;
flat in vec4 v_rectPx;
out vec4 fragColor;
void main() { fragColor = v_color.a > 0.0 ? insideRect(v_rectPx) / 255.0 : vec4(0.0); }
)";

// The outlines' darkening over a band, drawn by rectblit_vertex; premultiplied out.
constexpr const char* kOutlineFragment = QV_GLSL_COMMON QV_GLSL_OUTLINE_COUNTS R"(
out vec4 fragColor;
void main() { fragColor = vec4(0.0, 0.0, 0.0, 1.0 - dot(underOutlines(), vec4(0.25))); }
)";

// A bar's fill over the outlines already drawn: by sample position, so that a pixel where the
// fill and outline edges both pass keeps the outlines' share exactly. Premultiplied out.
constexpr const char* kBarFragment = QV_GLSL_COMMON QV_GLSL_COVERAGE QV_GLSL_OUTLINE_COUNTS R"(
in vec4 v_color;
flat in vec4 v_rectPx;
out vec4 fragColor;
void main() {
    const vec4 mean = vec4(0.25);
    vec4 cover = insideRect(v_rectPx);
    vec4 under = underOutlines();
    float left = dot(under, mean);  // what the outlines left of the colour below
    float kept = left > 0.0 ? dot(under * (1.0 - v_color.a * cover), mean) / left : 0.0;
    fragColor = vec4(v_color.rgb * v_color.a * dot(cover, mean), 1.0 - kept);
}
)";

constexpr const char* kColorFragment = QV_GLSL_COMMON R"(
in vec4 v_color;
out vec4 fragColor;
void main() { fragColor = v_color; }
)";

// A rectangle grown to the whole pixels it touches, with its own edges in window pixels for the
// coverage and uv running (0, 0) to (1, 1) across it.
constexpr const char* kRectBlitVertex = QV_GLSL_COMMON R"(
uniform vec4 u_rect;
uniform vec2 u_viewSize;
out vec2 v_uv;
flat out vec4 v_rectPx;
void main() {
    vec4 px = u_rect * u_viewSize.xyxy;
    vec4 edges = vec4(min(px.xy, px.zw), max(px.xy, px.zw));
    vec2 p = rectCorner(vec4(floor(edges.xy), ceil(edges.zw)), gl_VertexID);
    vec2 size = px.zw - px.xy;
    v_uv = (p - px.xy) / vec2(size.x != 0.0 ? size.x : 1.0, size.y != 0.0 ? size.y : 1.0);
    v_rectPx = edges;
    gl_Position = toClip(p / u_viewSize);
}
)";

constexpr const char* kSolidCoverageFragment = QV_GLSL_COMMON QV_GLSL_COVERAGE R"(
flat in vec4 v_rectPx;
uniform vec4 u_color;
out vec4 fragColor;
void main() { fragColor = vec4(u_color.rgb, u_color.a * rectCoverage(v_rectPx)); }
)";

constexpr const char* kSolidVertex = QV_GLSL_COMMON R"(
uniform vec4 u_rect;
uniform vec4 u_color;
out vec4 v_color;
void main() {
    gl_Position = toClip(rectCorner(u_rect, gl_VertexID));
    v_color = u_color;
}
)";

constexpr const char* kTriVertex = QV_GLSL_COMMON R"(
uniform vec4 u_p0p1;
uniform vec2 u_p2;
uniform vec4 u_color;
out vec4 v_color;
void main() {
    vec2 p = gl_VertexID == 0 ? u_p0p1.xy : (gl_VertexID == 1 ? u_p0p1.zw : u_p2);
    gl_Position = toClip(p);
    v_color = u_color;
}
)";

constexpr const char* kTileBarVertex = QV_GLSL_COMMON R"(
uniform sampler2D u_amplitudes;
uniform float u_firstOffsetFrac;
uniform float u_stepFrac;
uniform float u_barWidthFrac;
uniform float u_maxHeightFrac;
uniform float u_inflateX;
uniform float u_inflateY;
void main() {
    int i = gl_InstanceID;
    float xc = u_firstOffsetFrac + float(i) * u_stepFrac;
    float baseH = clamp(texelFetch(u_amplitudes, ivec2(i, 0), 0).r, 0.0, 1.0) * u_maxHeightFrac;
    float halfH = baseH + (baseH > 0.0005 ? u_inflateY : 0.0);
    float halfW = u_barWidthFrac * 0.5 + u_inflateX;
    gl_Position = toClip(rectCorner(vec4(xc - halfW, 0.5 - halfH, xc + halfW, 0.5 + halfH), gl_VertexID));
}
)";

constexpr const char* kTileBarFragment = QV_GLSL_COMMON R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

constexpr const char* kTileBlitVertex = QV_GLSL_COMMON R"(
uniform vec4 u_rect;
uniform vec2 u_uRange;
out vec2 v_uv;
out float v_xFrac;
void main() {
    vec2 p = rectCorner(u_rect, gl_VertexID);
    bool right = p.x == u_rect.z;
    bool bottom = p.y == u_rect.w;
    v_uv = vec2(right ? u_uRange.y : u_uRange.x, bottom ? 1.0 : 0.0);
    v_xFrac = p.x;
    gl_Position = toClip(p);
}
)";

constexpr const char* kTileBlitFragment = QV_GLSL_COMMON R"(
in vec2 v_uv;
in float v_xFrac;
uniform sampler2D u_texture;
uniform vec4 u_waveColor;
uniform float u_playheadRatio;
uniform float u_outlineAlpha;
uniform float u_xInsetFrac;
out vec4 fragColor;
void main() {
    vec2 cov = texture(u_texture, v_uv).rg;
    float extent = max(1.0 - 2.0 * u_xInsetFrac, 0.0001);
    float timeFrac = clamp((v_xFrac - u_xInsetFrac) / extent, 0.0, 1.0);
    float t = timeFrac / max(u_playheadRatio, 0.0001);
    bool past = timeFrac < u_playheadRatio;
    float a = past ? clamp(t * t, 0.0, 1.0) : 1.0;
    vec3 fill = past ? vec3(0.7) + 0.3 * u_waveColor.rgb : u_waveColor.rgb;
    float aFill = cov.r * u_waveColor.a * a;
    float aOut = past ? 0.0 : cov.g * u_outlineAlpha;
    float A = aFill + aOut * (1.0 - aFill);
    float share = A > 0.00001 ? aFill / A : 0.0;
    fragColor = vec4(fill * share, A);
}
)";

// Premultiplied texture over a rectangle drawn by rectblit_vertex.
constexpr const char* kRectBlitFragment = QV_GLSL_COMMON QV_GLSL_COVERAGE R"(
in vec2 v_uv;
flat in vec4 v_rectPx;
uniform sampler2D u_texture;
out vec4 fragColor;
void main() { fragColor = texture(u_texture, v_uv) * rectCoverage(v_rectPx); }
)";

#undef QV_GLSL_OUTLINE_COUNTS
#undef QV_GLSL_COVERAGE
#undef QV_GLSL_COMMON

constexpr std::array kLibrary = {
    GlShaderFunction{"blit_vertex", GlShaderStage::Vertex, kBlitVertex},
    GlShaderFunction{"blit_fragment", GlShaderStage::Fragment, kBlitFragment},
    GlShaderFunction{"blit_p3d65_to_rec709_fragment", GlShaderStage::Fragment, kBlitP3Fragment},
    GlShaderFunction{"downscale_fragment", GlShaderStage::Fragment, kDownscaleFragment},
    GlShaderFunction{"bar_vertex", GlShaderStage::Vertex, kBarVertex},
    GlShaderFunction{"bar_fragment", GlShaderStage::Fragment, kBarFragment},
    GlShaderFunction{"bar_outline_count_fragment", GlShaderStage::Fragment,
                     kBarOutlineCountFragment},
    GlShaderFunction{"outline_fragment", GlShaderStage::Fragment, kOutlineFragment},
    GlShaderFunction{"solid_vertex", GlShaderStage::Vertex, kSolidVertex},
    GlShaderFunction{"solid_fragment", GlShaderStage::Fragment, kColorFragment},
    GlShaderFunction{"tri_vertex", GlShaderStage::Vertex, kTriVertex},
    GlShaderFunction{"tilebar_vertex", GlShaderStage::Vertex, kTileBarVertex},
    GlShaderFunction{"tilebar_fragment", GlShaderStage::Fragment, kTileBarFragment},
    GlShaderFunction{"tileblit_vertex", GlShaderStage::Vertex, kTileBlitVertex},
    GlShaderFunction{"tileblit_fragment", GlShaderStage::Fragment, kTileBlitFragment},
    GlShaderFunction{"rectblit_vertex", GlShaderStage::Vertex, kRectBlitVertex},
    GlShaderFunction{"solid_coverage_fragment", GlShaderStage::Fragment, kSolidCoverageFragment},
    GlShaderFunction{"rectblit_fragment", GlShaderStage::Fragment, kRectBlitFragment},
};

}  // namespace

std::span<const GlShaderFunction> glShaderLibrary() { return kLibrary; }

}  // namespace qv
