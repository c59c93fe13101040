#include "engine/TimecodeRaster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <mutex>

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
        const bool exact = std::string(family) == "monospace" ||
                           (hasFamily && std::string(reinterpret_cast<char*>(matchedFamily)) ==
                                             family);
        if (hasPath && exact) file = reinterpret_cast<char*>(path);
        FcPatternDestroy(match);
        if (!file.empty()) break;
    }
    return file;
}

// One FreeType library and face for the process; FreeType objects are not thread-safe, so
// every use holds the lock.
struct Font {
    std::mutex lock;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Stroker stroker = nullptr;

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

// Sets the size (points at 72 dpi, so pixels) and measures `text`. Caller holds the lock.
bool measure(Font& f, const std::string& text, double size, Metrics& out) {
    if (FT_Set_Char_Size(f.face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.0)), 72, 72) !=
        0) {
        return false;
    }
    FT_Pos advance = 0;
    for (unsigned char c : text) {
        if (FT_Load_Char(f.face, c, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return false;
        advance += f.face->glyph->advance.x;
    }
    out.width = static_cast<double>(advance) / 64.0;
    out.ascent = static_cast<double>(f.face->size->metrics.ascender) / 64.0;
    out.descent = -static_cast<double>(f.face->size->metrics.descender) / 64.0;
    return true;
}

// Adds a glyph's coverage into `layer` (W x H, top row first) with the origin at pen (26.6
// x) on baseline row `baseline`. Takes ownership of `glyph`.
void accumulate(FT_Glyph glyph, FT_Pos penX, int baseline, std::vector<float>& layer, int W,
                int H) {
    FT_Vector origin{penX & 63, 0};
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, &origin, 1) != 0) {
        FT_Done_Glyph(glyph);
        return;
    }
    const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    const int left = static_cast<int>(penX >> 6) + bitmapGlyph->left;
    const int top = baseline - bitmapGlyph->top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int y = top + static_cast<int>(row);
        if (y < 0 || y >= H) continue;
        const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const int x = left + static_cast<int>(col);
            if (x < 0 || x >= W) continue;
            float& c = layer[static_cast<size_t>(y) * W + x];
            c = std::min(1.0f, c + static_cast<float>(src[col]) / 255.0f);
        }
    }
    FT_Done_Glyph(glyph);
}

// Anti-aliased coverage of pixel (x, y) by a W x H rounded rectangle of corner radius r.
float roundedRectCoverage(int x, int y, int W, int H, double r) {
    const double px = std::abs(x + 0.5 - W / 2.0) - (W / 2.0 - r);
    const double py = std::abs(y + 0.5 - H / 2.0) - (H / 2.0 - r);
    const double outside = std::hypot(std::max(px, 0.0), std::max(py, 0.0)) +
                           std::min(std::max(px, py), 0.0) - r;
    return static_cast<float>(std::clamp(0.5 - outside, 0.0, 1.0));
}

}  // namespace

std::optional<TimecodeImage> rasterizeTimecode(const std::string& text, int heightPx,
                                               float background) {
    if (text.empty() || heightPx <= 0) return std::nullopt;
    Font& f = font();
    if (!f.usable()) return std::nullopt;
    std::lock_guard lock(f.lock);

    const double h = heightPx;
    Metrics m;
    if (!measure(f, text, h * kFontScale, m) || !(m.width > 0.0)) return std::nullopt;
    const double pad = h * kPadScale;
    const int W = static_cast<int>(std::ceil(m.width + 2.0 * pad));
    const int H = static_cast<int>(std::ceil(m.ascent + m.descent + 2.0 * pad));
    if (W <= 0 || H <= 0) return std::nullopt;

    // The baseline stands pad + descent above the bottom edge.
    const int baseline = static_cast<int>(std::lround(H - (pad + m.descent)));
    const double lineWidth = std::max(h * kStrokeScale, 1.0);
    // The stroke straddles the outline: half its width lies outside each glyph edge.
    FT_Stroker_Set(f.stroker, static_cast<FT_Fixed>(std::lround(lineWidth / 2.0 * 64.0)),
                   FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);

    std::vector<float> stroke(static_cast<size_t>(W) * H, 0.0f);
    std::vector<float> fill(static_cast<size_t>(W) * H, 0.0f);
    FT_Pos penX = static_cast<FT_Pos>(std::lround(pad * 64.0));
    for (unsigned char c : text) {
        if (FT_Load_Char(f.face, c, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) continue;
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(f.face->glyph, &glyph) == 0) {
            FT_Glyph stroked = nullptr;
            if (FT_Glyph_Copy(glyph, &stroked) == 0) {
                if (FT_Glyph_Stroke(&stroked, f.stroker, 1) == 0) {
                    accumulate(stroked, penX, baseline, stroke, W, H);
                } else {
                    FT_Done_Glyph(stroked);
                }
            }
            accumulate(glyph, penX, baseline, fill, W, H);
        }
        penX += f.face->glyph->advance.x;
    }

    TimecodeImage image;
    image.width = W;
    image.height = H;
    image.rgba.resize(static_cast<size_t>(W) * H * 4);
    const bool box = background > 0.001f;
    const double radius = H * kCornerScale;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            // Premultiplied "over": box, then the black outline, then the white fill.
            float colour = 0.0f;
            float alpha = box ? background * roundedRectCoverage(x, y, W, H, radius) : 0.0f;
            const float s = static_cast<float>(kStrokeAlpha) * stroke[i];
            colour *= 1.0f - s;
            alpha = s + alpha * (1.0f - s);
            const float w = fill[i];
            colour = w + colour * (1.0f - w);
            alpha = w + alpha * (1.0f - w);
            const auto c = static_cast<uint8_t>(std::lround(std::clamp(colour, 0.0f, 1.0f) * 255));
            uint8_t* p = &image.rgba[i * 4];
            p[0] = p[1] = p[2] = c;
            p[3] = static_cast<uint8_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255));
        }
    }
    return image;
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
