#include "engine/TimecodeRaster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace qv {
namespace {

constexpr double kFontScale = 0.78;    // font size over box height
constexpr double kPadScale = 0.18;     // margin around the text over box height
constexpr double kCornerScale = 0.16;  // corner radius over bitmap height
constexpr double kStrokeScale = 0.09;  // outline line width over box height
constexpr double kStrokeAlpha = 0.85;

// The monospaced face, found through fontconfig: DejaVu Sans Mono, or the system's monospace
// face when it is missing.
std::string findFontFile() {
    if (FcInit() == FcFalse) return {};
    std::string file;
    for (const char* family : {"DejaVu Sans Mono", "monospace"}) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
        if (pattern == nullptr) continue;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (match == nullptr) continue;
        FcChar8* path = nullptr;
        FcChar8* matchedFamily = nullptr;
        const bool hasPath = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
        const bool hasFamily =
            FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch;
        // The named family only when fontconfig really has it, not a substitute.
        const bool exact =
            std::string(family) == "monospace" ||
            (hasFamily && std::string(reinterpret_cast<char*>(matchedFamily)) == family);
        if (hasPath && exact) file = reinterpret_cast<char*>(path);
        FcPatternDestroy(match);
        if (!file.empty()) break;
    }
    return file;
}

// A glyph's coverage as FreeType drew it: `width` x `rows` bytes, no padding, its top-left pixel
// at (`left`, -`top`) from the pen's whole pixel on the baseline.
struct GlyphBitmap {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<unsigned char> coverage;
};

// A character drawn at one size, one sub-pixel pen phase and one outline width: its fill and
// its stroked outline (either empty when FreeType could not make it).
struct DrawnGlyph {
    std::optional<GlyphBitmap> fill;
    std::optional<GlyphBitmap> stroke;
};

// The text changes every video frame but only among a dozen characters, each at a few pen
// phases: drawing each once per size saves stroking and rasterising eleven outlines a frame.
// Keys hold everything the bitmaps depend on, so a hit is the very bitmap FreeType would draw.
struct GlyphKey {
    unsigned char character = 0;
    FT_F26Dot6 size = 0;
    FT_Pos phase = 0;  // the pen's 26.6 fraction
    FT_Fixed strokeRadius = 0;
    auto operator<=>(const GlyphKey&) const = default;
};

// A cache is emptied when it would hold more than this: the timecodes of the few sizes in use
// (preview, pop-out, card) fit many times over, and resizing a window through many sizes, large
// ones included, cannot make it grow without end.
constexpr size_t kCacheBytesLimit = size_t(16) << 20;
constexpr size_t kAdvanceCacheLimit = 4096;  // entries of a few bytes each

// One FreeType library and face for the process; FreeType objects are not thread-safe, so
// every use holds the lock, which also guards the caches.
struct Font {
    std::mutex lock;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Stroker stroker = nullptr;
    std::map<GlyphKey, DrawnGlyph> glyphs;
    std::map<std::pair<unsigned char, FT_F26Dot6>, FT_Pos> advances;
    std::map<std::pair<int, int>, std::vector<float>> boxes;  // by width and height
    size_t glyphBytes = 0;
    size_t boxBytes = 0;
    // The outline and fill layers of the text being drawn, kept between texts.
    std::vector<float> strokeLayer;
    std::vector<float> fillLayer;

    Font() {
        const std::string file = findFontFile();
        if (file.empty() || FT_Init_FreeType(&library) != 0) return;
        if (FT_New_Face(library, file.c_str(), 0, &face) != 0) face = nullptr;
        if (face != nullptr && FT_Stroker_New(library, &stroker) != 0) stroker = nullptr;
    }
    ~Font() {
        if (stroker != nullptr) FT_Stroker_Done(stroker);
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
    bool usable() const { return face != nullptr && stroker != nullptr; }
};

Font& font() {
    static Font instance;
    return instance;
}

struct Metrics {
    double width = 0.0;  // sum of advances
    double ascent = 0.0;
    double descent = 0.0;  // positive below the baseline
};

FT_F26Dot6 charSize(double size) { return static_cast<FT_F26Dot6>(std::lround(size * 64.0)); }

// The advance of `c` at the face's current size `size`. Caller holds the lock.
std::optional<FT_Pos> advanceOf(Font& f, unsigned char c, FT_F26Dot6 size) {
    const auto key = std::pair{c, size};
    if (auto it = f.advances.find(key); it != f.advances.end()) return it->second;
    if (FT_Load_Char(f.face, c, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return std::nullopt;
    if (f.advances.size() >= kAdvanceCacheLimit) f.advances.clear();
    return f.advances[key] = f.face->glyph->advance.x;
}

// Sets the size (points at 72 dpi, so pixels) and measures `text`. Caller holds the lock.
bool measure(Font& f, const std::string& text, double size, Metrics& out) {
    const FT_F26Dot6 charSize26 = charSize(size);
    if (FT_Set_Char_Size(f.face, 0, charSize26, 72, 72) != 0) return false;
    FT_Pos advance = 0;
    for (unsigned char c : text) {
        const std::optional<FT_Pos> a = advanceOf(f, c, charSize26);
        if (!a) return false;
        advance += *a;
    }
    out.width = static_cast<double>(advance) / 64.0;
    out.ascent = static_cast<double>(f.face->size->metrics.ascender) / 64.0;
    out.descent = -static_cast<double>(f.face->size->metrics.descender) / 64.0;
    return true;
}

// Rasterises `glyph` with its origin moved right by `phase` (26.6) and takes ownership of it.
std::optional<GlyphBitmap> rasterize(FT_Glyph glyph, FT_Pos phase) {
    FT_Vector origin{phase, 0};
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, &origin, 1) != 0) {
        FT_Done_Glyph(glyph);
        return std::nullopt;
    }
    const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    GlyphBitmap out;
    out.left = bitmapGlyph->left;
    out.top = bitmapGlyph->top;
    out.width = static_cast<int>(bitmap.width);
    out.rows = static_cast<int>(bitmap.rows);
    out.coverage.resize(static_cast<size_t>(out.width) * out.rows);
    for (int row = 0; row < out.rows; ++row) {
        const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        std::copy_n(src, out.width, out.coverage.begin() + static_cast<ptrdiff_t>(row) * out.width);
    }
    FT_Done_Glyph(glyph);
    return out;
}

// `c` drawn at the face's current size with the stroker set up, from the cache when it was
// drawn before. Nothing when FreeType cannot load it. Caller holds the lock.
const DrawnGlyph* drawnGlyph(Font& f, const GlyphKey& key) {
    if (auto it = f.glyphs.find(key); it != f.glyphs.end()) return &it->second;
    if (FT_Load_Char(f.face, key.character, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) {
        return nullptr;
    }
    DrawnGlyph drawn;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(f.face->glyph, &glyph) == 0) {
        FT_Glyph stroked = nullptr;
        if (FT_Glyph_Copy(glyph, &stroked) == 0) {
            if (FT_Glyph_Stroke(&stroked, f.stroker, 1) == 0) {
                drawn.stroke = rasterize(stroked, key.phase);
            } else {
                FT_Done_Glyph(stroked);
            }
        }
        drawn.fill = rasterize(glyph, key.phase);
    }
    const size_t bytes = (drawn.fill ? drawn.fill->coverage.size() : 0) +
                         (drawn.stroke ? drawn.stroke->coverage.size() : 0);
    if (f.glyphBytes + bytes > kCacheBytesLimit) {
        f.glyphs.clear();
        f.glyphBytes = 0;
    }
    f.glyphBytes += bytes;
    return &f.glyphs.emplace(key, std::move(drawn)).first->second;
}

// Adds a glyph's coverage into `layer` (W x H, top row first) with the pen's whole pixel at
// `penPixel` on baseline row `baseline`.
void accumulate(const std::optional<GlyphBitmap>& glyph, int penPixel, int baseline,
                std::vector<float>& layer, int W, int H) {
    if (!glyph) return;
    const int left = penPixel + glyph->left;
    const int top = baseline - glyph->top;
    for (int row = 0; row < glyph->rows; ++row) {
        const int y = top + row;
        if (y < 0 || y >= H) continue;
        const unsigned char* src = &glyph->coverage[static_cast<size_t>(row) * glyph->width];
        for (int col = 0; col < glyph->width; ++col) {
            const int x = left + col;
            if (x < 0 || x >= W) continue;
            float& c = layer[static_cast<size_t>(y) * W + x];
            c = std::min(1.0f, c + static_cast<float>(src[col]) / 255.0f);
        }
    }
}

// Anti-aliased coverage of pixel (x, y) by a W x H rounded rectangle of corner radius r.
float roundedRectCoverage(int x, int y, int W, int H, double r) {
    const double px = std::abs(x + 0.5 - W / 2.0) - (W / 2.0 - r);
    const double py = std::abs(y + 0.5 - H / 2.0) - (H / 2.0 - r);
    const double outside =
        std::hypot(std::max(px, 0.0), std::max(py, 0.0)) + std::min(std::max(px, py), 0.0) - r;
    return static_cast<float>(std::clamp(0.5 - outside, 0.0, 1.0));
}

// A share (clamped to 0 ... 1) as a byte, rounded half up as std::lround would, without its
// library call: in double, the float's sum with 0.5 is exact.
uint8_t toByte(float share) {
    const float scaled = std::clamp(share, 0.0f, 1.0f) * 255;
    return static_cast<uint8_t>(static_cast<double>(scaled) + 0.5);
}

// The coverage of every pixel of a W x H box, from the cache when it was worked out before.
// Caller holds the lock.
const std::vector<float>& boxCoverage(Font& f, int W, int H) {
    const auto key = std::pair{W, H};
    if (auto it = f.boxes.find(key); it != f.boxes.end()) return it->second;
    std::vector<float> coverage(static_cast<size_t>(W) * H);
    const double radius = H * kCornerScale;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            coverage[static_cast<size_t>(y) * W + x] = roundedRectCoverage(x, y, W, H, radius);
        }
    }
    const size_t bytes = coverage.size() * sizeof(float);
    if (f.boxBytes + bytes > kCacheBytesLimit) {
        f.boxes.clear();
        f.boxBytes = 0;
    }
    f.boxBytes += bytes;
    return f.boxes.emplace(key, std::move(coverage)).first->second;
}

}  // namespace

std::optional<TimecodeImage> rasterizeTimecode(const std::string& text, int heightPx,
                                               float background) {
    TimecodeImage image;
    if (!rasterizeTimecode(text, heightPx, background, image)) return std::nullopt;
    return image;
}

bool rasterizeTimecode(const std::string& text, int heightPx, float background,
                       TimecodeImage& image) {
    if (text.empty() || heightPx <= 0) return false;
    Font& f = font();
    if (!f.usable()) return false;
    std::lock_guard lock(f.lock);

    const double h = heightPx;
    Metrics m;
    if (!measure(f, text, h * kFontScale, m) || !(m.width > 0.0)) return false;
    const double pad = h * kPadScale;
    const int W = static_cast<int>(std::ceil(m.width + 2.0 * pad));
    const int H = static_cast<int>(std::ceil(m.ascent + m.descent + 2.0 * pad));
    if (W <= 0 || H <= 0) return false;

    // The baseline stands pad + descent above the bottom edge.
    const int baseline = static_cast<int>(std::lround(H - (pad + m.descent)));
    const double lineWidth = std::max(h * kStrokeScale, 1.0);
    // The stroke straddles the outline: half its width lies outside each glyph edge.
    const auto strokeRadius = static_cast<FT_Fixed>(std::lround(lineWidth / 2.0 * 64.0));
    FT_Stroker_Set(f.stroker, strokeRadius, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);

    const FT_F26Dot6 size = charSize(h * kFontScale);
    std::vector<float>& stroke = f.strokeLayer;
    std::vector<float>& fill = f.fillLayer;
    stroke.assign(static_cast<size_t>(W) * H, 0.0f);
    fill.assign(static_cast<size_t>(W) * H, 0.0f);
    FT_Pos penX = static_cast<FT_Pos>(std::lround(pad * 64.0));
    for (unsigned char c : text) {
        const std::optional<FT_Pos> advance = advanceOf(f, c, size);
        const DrawnGlyph* glyph = drawnGlyph(f, {c, size, penX & 63, strokeRadius});
        if (!advance || glyph == nullptr) continue;
        const int penPixel = static_cast<int>(penX >> 6);
        accumulate(glyph->stroke, penPixel, baseline, stroke, W, H);
        accumulate(glyph->fill, penPixel, baseline, fill, W, H);
        penX += *advance;
    }

    image.width = W;
    image.height = H;
    image.rgba.resize(static_cast<size_t>(W) * H * 4);
    const bool box = background > 0.001f;
    const std::vector<float>* boxCover = box ? &boxCoverage(f, W, H) : nullptr;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            // Premultiplied "over": box, then the black outline, then the white fill.
            float colour = 0.0f;
            float alpha = box ? background * (*boxCover)[i] : 0.0f;
            const float s = static_cast<float>(kStrokeAlpha) * stroke[i];
            colour *= 1.0f - s;
            alpha = s + alpha * (1.0f - s);
            const float w = fill[i];
            colour = w + colour * (1.0f - w);
            alpha = w + alpha * (1.0f - w);
            const uint8_t c = toByte(colour);
            uint8_t* p = &image.rgba[i * 4];
            p[0] = p[1] = p[2] = c;
            p[3] = toByte(alpha);
        }
    }
    return true;
}

void clearTimecodeRasterCaches() {
    Font& f = font();
    std::lock_guard lock(f.lock);
    f.glyphs.clear();
    f.advances.clear();
    f.boxes.clear();
    f.glyphBytes = 0;
    f.boxBytes = 0;
}

size_t timecodeRasterCacheBytes() {
    Font& f = font();
    std::lock_guard lock(f.lock);
    return f.glyphBytes + f.boxBytes;
}

double timecodeNominalAspect() {
    static const double aspect = [] {
        Font& f = font();
        if (!f.usable()) return 3.9;
        std::lock_guard lock(f.lock);
        Metrics m;
        // A 200-pixel box: font size 156, margins 36 on each side.
        if (!measure(f, "00:00:00:00", 200.0 * kFontScale, m)) return 3.9;
        return (m.width + 72.0) / (m.ascent + m.descent + 72.0);
    }();
    return aspect;
}

}  // namespace qv
