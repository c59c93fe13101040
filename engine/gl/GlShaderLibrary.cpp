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
    "vec4 insideRectAt(vec4 r, vec2 pixel) {\n"                                              \
    "    r = floor(r * 256.0 + 0.5) / 256.0;\n"                                               \
    "    vec4 x = pixel.x + kSampleX;\n"                                                      \
    "    vec4 y = pixel.y + kSampleY;\n"                                                      \
    "    return step(r.x, x) * (1.0 - step(r.z, x)) * step(r.y, y) * (1.0 - step(r.w, y));\n" \
    "}\n"                                                                                     \
    "vec4 insideRect(vec4 r) { return insideRectAt(r, floor(gl_FragCoord.xy)); }\n"          \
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

// The video, its colour kept at u_keep: 1 where nothing lies over it, 1 - the opacity under the
// inside of a black background strip, which leaves what the strip blended over it would.
constexpr const char* kVideoFragment = QV_GLSL_COMMON R"(
in vec2 v_uv;
uniform sampler2D u_texture;
uniform float u_keep;
out vec4 fragColor;
void main() {
    vec4 c = texture(u_texture, v_uv);
    fragColor = vec4(c.rgb * u_keep, c.a);
}
)";

// The video as video_fragment draws it, converted from P3-D65 to Rec.709 first.
constexpr const char* kVideoP3Fragment = QV_GLSL_COMMON R"(
in vec2 v_uv;
uniform sampler2D u_texture;
uniform float u_keep;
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
    fragColor = vec4(v * u_keep, c.a);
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

// A band of bars is drawn as a few strips of whole pixel columns, each over the rows its bars can
// reach; each pixel finds the few bars near it from its x. A software renderer spends far more on
// setting up thousands of tiny triangles than on the short loops this takes, and more again on
// those loops than on reading a colour: where a pixel's colour depends on its column alone, the
// column pass works it out once for the whole column. The fragment stages take the band's
// uniforms: bar i stands at u_firstOffsetFrac + i u_stepFrac of the time span, drawn
// between the insets, u_barWidthFrac of the span wide; its height is its amplitude times
// u_maxHeightFrac on each side of the centre line. u_outlineInflate (fractions of the frame) is
// what an outline adds around a bar, zero without. barsNear(x, inflateX) gives the first and last
// bar whose rectangle grown by inflateX can reach a sample position of pixel column x (a
// sixteenth of a pixel to spare for rounding), or none (last < first); it clamps to the ends, as
// a bar looked at in vain covers nothing, and takes every bar when they all stand at one place.
#define QV_GLSL_BAND                                                                               \
    "uniform sampler2D u_amplitudes;\n"                                                            \
    "uniform int u_barCount;\n"                                                                    \
    "uniform vec2 u_viewSize;\n"                                                                   \
    "uniform float u_maxHeightFrac;\n"                                                             \
    "uniform float u_barWidthFrac;\n"                                                              \
    "uniform float u_bandCenterY;\n"                                                               \
    "uniform float u_xInsetFrac;\n"                                                                \
    "uniform float u_firstOffsetFrac;\n"                                                           \
    "uniform float u_stepFrac;\n"                                                                  \
    "uniform vec2 u_outlineInflate;\n"                                                             \
    "float amplitude(int i) {\n"                                                                   \
    "    return clamp(texelFetch(u_amplitudes, ivec2(i, 0), 0).r, 0.0, 1.0);\n"                    \
    "}\n"                                                                                          \
    "ivec2 barsNear(float x, float inflateX) {\n"                                                  \
    "    float extent = 1.0 - 2.0 * u_xInsetFrac;\n"                                               \
    "    float pitch = u_stepFrac * extent * u_viewSize.x;\n"                                      \
    "    if (!(abs(pitch) > 0.0)) return ivec2(0, u_barCount - 1);\n"                              \
    "    float origin = (u_xInsetFrac + u_firstOffsetFrac * extent) * u_viewSize.x;\n"             \
    "    float reach = abs(u_barWidthFrac * 0.5 * extent + inflateX) * u_viewSize.x + 0.0625;\n"   \
    "    vec2 span = (vec2(x + 0.125 - reach, x + 0.875 + reach) - origin) / pitch;\n"             \
    "    if (pitch < 0.0) span = span.yx;\n"                                                       \
    "    span = clamp(vec2(ceil(span.x), floor(span.y)), -1.0, float(u_barCount));\n"              \
    "    return clamp(ivec2(span), 0, u_barCount - 1);\n"                                          \
    "}\n"

// Strip `strip` of a band: u_stripWidth pixel columns, and its rows as whole rows from the top,
// (first row, body top, body end, end), which the compositor works out from the amplitudes it
// uploads (one texel per strip, row u_bandSlot). First row to end holds what the bars near the
// strip reach with their outlines; the body holds only rows whose four sample positions lie inside
// every bar near the strip, where a pixel's colour depends on its column alone. The strips share
// no pixel.
#define QV_GLSL_BAR_STRIP                                                                          \
    "uniform vec2 u_viewSize;\n"                                                                   \
    "uniform int u_stripWidth;\n"                                                                  \
    "uniform sampler2D u_stripRows;\n"                                                             \
    "uniform int u_bandSlot;\n"                                                                    \
    "vec2 stripColumns(int strip) {\n"                                                             \
    "    float x0 = float(strip * u_stripWidth);\n"                                                \
    "    return vec2(x0, min(x0 + float(u_stripWidth), u_viewSize.x));\n"                          \
    "}\n"                                                                                          \
    "vec4 stripRows(int strip) {\n"                                                                \
    "    return texelFetch(u_stripRows, ivec2(strip, u_bandSlot), 0);\n"                           \
    "}\n"

// A strip's body: strip gl_VertexID / 6, one rectangle each. Strips are not instances: a
// software renderer sets up each instance of a draw as a draw of its own.
constexpr const char* kBarBodyVertex = QV_GLSL_COMMON QV_GLSL_BAR_STRIP R"(
void main() {
    int strip = gl_VertexID / 6;
    vec2 x = stripColumns(strip);
    vec4 rows = stripRows(strip);
    gl_Position = toClip(rectCorner(vec4(x.x, rows.y, x.y, rows.z), gl_VertexID % 6) /
                         u_viewSize);
}
)";

// A strip's rows above and below its body: strip gl_VertexID / 12, two rectangles each (the
// second one empty when the body is).
constexpr const char* kBarEdgeVertex = QV_GLSL_COMMON QV_GLSL_BAR_STRIP R"(
void main() {
    int strip = gl_VertexID / 12;
    vec2 x = stripColumns(strip);
    vec4 rows = stripRows(strip);
    vec2 span = gl_VertexID % 12 < 6 ? rows.xy : rows.zw;
    gl_Position = toClip(rectCorner(vec4(x.x, span.x, x.y, span.y), gl_VertexID % 6) /
                         u_viewSize);
}
)";

// A body pixel takes its column's colour, worked out once by the column pass.
constexpr const char* kBarBodyFragment = QV_GLSL_COMMON R"(
uniform sampler2D u_columnColours;
uniform int u_columnRow;
out vec4 fragColor;
void main() { fragColor = texelFetch(u_columnColours, ivec2(int(gl_FragCoord.x), u_columnRow), 0); }
)";

// Bars behind the playhead are lightened, fade out towards the start and have no outline.
// Outlines overlap their neighbours: each outline over a sample position darkens what it leaves
// of the colour below, as if every outline had been blended over the position in turn. The fills
// then go over the outlines one by one in the bars' order, by sample position, so that a pixel
// where fill and outline edges both pass keeps the outlines' share exactly. Premultiplied out.
// With QV_FEW_BARS_NEAR defined, no column has more than four bars near it with their outlines
// and two without: the loops over them have a fixed length, which the compiler unrolls, and a
// software renderer runs unrolled code several times faster than a loop whose length varies from
// pixel to pixel.
#define QV_GLSL_BAR_FRAGMENT                                                                       \
    "uniform vec4 u_waveColor;\n"                                                                  \
    "uniform float u_playheadRatio;\n"                                                             \
    "uniform float u_outlineAlpha;  // 0: no outline\n"                                            \
    "// Added to the pixel's place: the column pass works out a frame row in a target one\n"       \
    "// row high.\n"                                                                               \
    "uniform vec2 u_pixelOffset;\n"                                                                \
    "out vec4 fragColor;\n"                                                                        \
    "float timeOf(int i) { return u_firstOffsetFrac + float(i) * u_stepFrac; }\n"                  \
    "// Bar i grown by `inflate` on every side, in window pixels. The height grows only for\n"     \
    "// a bar that shows, so that silence keeps no outline.\n"                                     \
    "vec4 barRect(int i, float amp, vec2 inflate) {\n"                                             \
    "    float extent = 1.0 - 2.0 * u_xInsetFrac;\n"                                               \
    "    float xc = u_xInsetFrac + timeOf(i) * extent;\n"                                          \
    "    float baseH = amp * u_maxHeightFrac;\n"                                                   \
    "    float halfH = baseH + (baseH > 0.0005 ? inflate.y : 0.0);\n"                              \
    "    float halfW = u_barWidthFrac * 0.5 * extent + inflate.x;\n"                               \
    "    vec4 px = vec4(xc - halfW, u_bandCenterY - halfH, xc + halfW, u_bandCenterY + halfH) *\n" \
    "              u_viewSize.xyxy;\n"                                                             \
    "    return vec4(min(px.xy, px.zw), max(px.xy, px.zw));\n"                                     \
    "}\n"                                                                                          \
    "// Bar i's outline over what `under` leaves of the colour below, by sample position.\n"       \
    "void outlineBar(int i, float amp, vec2 pixel, float shade, inout vec4 under) {\n"             \
    "    if (!(timeOf(i) < u_playheadRatio)) {\n"                                                  \
    "        under *= 1.0 - shade * insideRectAt(barRect(i, amp, u_outlineInflate), pixel);\n"     \
    "    }\n"                                                                                      \
    "}\n"                                                                                          \
    "// Bar i's fill over the outlines and the fills before it: `fill` is premultiplied,\n"        \
    "// `kept` the share of the colour below that still shows.\n"                                  \
    "void fillBar(int i, float amp, vec2 pixel, vec4 under, float left, inout vec3 fill,\n"        \
    "             inout float kept) {\n"                                                           \
    "    const vec4 mean = vec4(0.25);\n"                                                          \
    "    vec4 cover = insideRectAt(barRect(i, amp, vec2(0.0)), pixel);\n"                          \
    "    float timeFrac = timeOf(i);\n"                                                            \
    "    bool past = timeFrac < u_playheadRatio;\n"                                                \
    "    float t = timeFrac / max(u_playheadRatio, 0.0001);\n"                                     \
    "    float a = u_waveColor.a * (past ? t * t : 1.0);\n"                                        \
    "    vec3 rgb = past ? vec3(0.7) + 0.3 * u_waveColor.rgb : u_waveColor.rgb;\n"                 \
    "    // What this fill keeps of what lies under it, outlines and earlier fills.\n"             \
    "    float k = left > 0.0 ? dot(under * (1.0 - a * cover), mean) / left : 0.0;\n"              \
    "    fill = fill * k + rgb * a * dot(cover, mean);\n"                                          \
    "    kept *= k;\n"                                                                             \
    "}\n"                                                                                          \
    "void main() {\n"                                                                              \
    "    vec2 pixel = floor(gl_FragCoord.xy) + u_pixelOffset;\n"                                   \
    "    vec4 under = vec4(1.0);\n"                                                                \
    "    float shade = 1.0 - max(1.0 - u_outlineAlpha, 1e-6);  // what one outline takes\n"        \
    "#ifdef QV_FEW_BARS_NEAR\n"                                                                    \
    "    // The bars near with their outlines hold those without: each amplitude is read once.\n"  \
    "    ivec2 outlined = barsNear(pixel.x, u_outlineInflate.x);\n"                                \
    "    vec4 amp;\n"                                                                              \
    "    for (int j = 0; j < 4; ++j) amp[j] = amplitude(min(outlined.x + j, outlined.y));\n"       \
    "    if (u_outlineAlpha > 0.0) {\n"                                                            \
    "        for (int j = 0; j < 4; ++j) {\n"                                                      \
    "            int i = outlined.x + j;\n"                                                        \
    "            if (i <= outlined.y) outlineBar(i, amp[j], pixel, shade, under);\n"               \
    "        }\n"                                                                                  \
    "    }\n"                                                                                      \
    "#else\n"                                                                                      \
    "    if (u_outlineAlpha > 0.0) {\n"                                                            \
    "        ivec2 outlined = barsNear(pixel.x, u_outlineInflate.x);\n"                            \
    "        for (int i = outlined.x; i <= outlined.y; ++i) {\n"                                   \
    "            outlineBar(i, amplitude(i), pixel, shade, under);\n"                              \
    "        }\n"                                                                                  \
    "    }\n"                                                                                      \
    "#endif\n"                                                                                     \
    "    float left = dot(under, vec4(0.25));\n"                                                   \
    "    vec3 fill = vec3(0.0);\n"                                                                 \
    "    float kept = left;\n"                                                                     \
    "    ivec2 near = barsNear(pixel.x, 0.0);\n"                                                   \
    "#ifdef QV_FEW_BARS_NEAR\n"                                                                    \
    "    for (int j = 0; j < 2; ++j) {\n"                                                          \
    "        int i = near.x + j;\n"                                                                \
    "        float a = amp[clamp(i - outlined.x, 0, 3)];\n"                                        \
    "        if (i <= near.y) fillBar(i, a, pixel, under, left, fill, kept);\n"                    \
    "    }\n"                                                                                      \
    "#else\n"                                                                                      \
    "    for (int i = near.x; i <= near.y; ++i) {\n"                                               \
    "        fillBar(i, amplitude(i), pixel, under, left, fill, kept);\n"                          \
    "    }\n"                                                                                      \
    "#endif\n"                                                                                     \
    "    fragColor = vec4(fill, 1.0 - kept);\n"                                                    \
    "}\n"

constexpr const char* kBarFragment =
    QV_GLSL_COMMON QV_GLSL_COVERAGE QV_GLSL_BAND QV_GLSL_BAR_FRAGMENT;
constexpr const char* kBarFewFragment =
    "#define QV_FEW_BARS_NEAR\n" QV_GLSL_COMMON QV_GLSL_COVERAGE QV_GLSL_BAND QV_GLSL_BAR_FRAGMENT;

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

// The pixels u_drawPx (window pixels, whole) of the rectangle u_rect, with the rectangle's own
// edges in window pixels for the coverage: a rectangle's border drawn apart from its inside.
constexpr const char* kCoverageRectVertex = QV_GLSL_COMMON R"(
uniform vec4 u_rect;
uniform vec4 u_drawPx;
uniform vec2 u_viewSize;
flat out vec4 v_rectPx;
void main() {
    vec4 px = u_rect * u_viewSize.xyxy;
    v_rectPx = vec4(min(px.xy, px.zw), max(px.xy, px.zw));
    gl_Position = toClip(rectCorner(u_drawPx, gl_VertexID) / u_viewSize);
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

#undef QV_GLSL_BAR_FRAGMENT
#undef QV_GLSL_BAR_STRIP
#undef QV_GLSL_BAND
#undef QV_GLSL_COVERAGE
#undef QV_GLSL_COMMON

constexpr std::array kLibrary = {
    GlShaderFunction{"blit_vertex", GlShaderStage::Vertex, kBlitVertex},
    GlShaderFunction{"blit_fragment", GlShaderStage::Fragment, kBlitFragment},
    GlShaderFunction{"video_fragment", GlShaderStage::Fragment, kVideoFragment},
    GlShaderFunction{"video_p3d65_to_rec709_fragment", GlShaderStage::Fragment, kVideoP3Fragment},
    GlShaderFunction{"downscale_fragment", GlShaderStage::Fragment, kDownscaleFragment},
    GlShaderFunction{"bar_edge_vertex", GlShaderStage::Vertex, kBarEdgeVertex},
    GlShaderFunction{"bar_body_vertex", GlShaderStage::Vertex, kBarBodyVertex},
    GlShaderFunction{"bar_fragment", GlShaderStage::Fragment, kBarFragment},
    GlShaderFunction{"bar_few_fragment", GlShaderStage::Fragment, kBarFewFragment},
    GlShaderFunction{"bar_body_fragment", GlShaderStage::Fragment, kBarBodyFragment},
    GlShaderFunction{"solid_vertex", GlShaderStage::Vertex, kSolidVertex},
    GlShaderFunction{"solid_fragment", GlShaderStage::Fragment, kColorFragment},
    GlShaderFunction{"tri_vertex", GlShaderStage::Vertex, kTriVertex},
    GlShaderFunction{"tilebar_vertex", GlShaderStage::Vertex, kTileBarVertex},
    GlShaderFunction{"tilebar_fragment", GlShaderStage::Fragment, kTileBarFragment},
    GlShaderFunction{"tileblit_vertex", GlShaderStage::Vertex, kTileBlitVertex},
    GlShaderFunction{"tileblit_fragment", GlShaderStage::Fragment, kTileBlitFragment},
    GlShaderFunction{"rectblit_vertex", GlShaderStage::Vertex, kRectBlitVertex},
    GlShaderFunction{"coverage_rect_vertex", GlShaderStage::Vertex, kCoverageRectVertex},
    GlShaderFunction{"solid_coverage_fragment", GlShaderStage::Fragment, kSolidCoverageFragment},
    GlShaderFunction{"rectblit_fragment", GlShaderStage::Fragment, kRectBlitFragment},
};

}  // namespace

std::span<const GlShaderFunction> glShaderLibrary() { return kLibrary; }

}  // namespace qv
