#pragma once

// Internal to the compositor's files: never include from a public engine header.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "engine/WaveformInputs.h"
#include "engine/gl/GlFunctions.h"
#include "engine/gl/GlObjects.h"

namespace qv {

// Coverage tiles of one band, rendered once on a fixed grid of media time and re-sampled by every
// frame at its scroll position. Tile i covers media pixels i * 2048 ... i * 2048 + 2047 at the
// current scale; its texture is 2052 texels wide, two bleed columns on each side rendered from
// the neighbouring times. Red holds the bars' fill coverage, green their outline coverage: colour,
// outline intensity and the past fade are applied when a tile is drawn, so they never cost a
// re-render.
//
// At most 8 tiles are kept, evicted least recently used first; the textures of dropped or evicted
// tiles are recycled. Used only by its compositor, inside its composite lock with its context
// current, so it has no lock of its own.
class WaveformTileCache {
public:
    static constexpr int kTileWidth = 2048;
    static constexpr int kBleed = 2;
    static constexpr int kTextureWidth = kTileWidth + 2 * kBleed;
    static constexpr size_t kCapacity = 8;

    // What the tiles were rendered for; any change makes them stale.
    struct Geometry {
        double pixelsPerSecond = 0.0;  // media pixels per second
        int textureHeight = 0;         // texels, one per render pixel
        float halfHeightFraction = 0;  // half-height of a full-scale bar, of textureHeight
        float outlinePx = 0;           // outline width in render pixels
        bool operator==(const Geometry&) const = default;
    };

    // The compositor's tile pipelines: fill writes red, outline writes green.
    WaveformTileCache(const GlPipeline& fillPipeline, const GlPipeline& outlinePipeline);
    WaveformTileCache(const WaveformTileCache&) = delete;
    WaveformTileCache& operator=(const WaveformTileCache&) = delete;

    // The tile `index` (an RG8 texture of kTextureWidth x textureHeight), from the cache or freshly
    // rendered; 0 when the source has no generation or the rendering failed. Rendering leaves
    // the cache's own framebuffer bound.
    GLuint texture(const GlFunctions& gl, int64_t index, const Geometry& geometry,
                   const WaveformTileSource& source);

    // Deletes every GL object; call with the context current before the context goes.
    void release(const GlFunctions& gl);

    // What the cache holds, for tests and benchmarks.
    const std::optional<Geometry>& geometry() const { return geometry_; }
    const std::optional<int64_t>& generation() const { return generation_; }
    const std::map<int64_t, GLuint>& tiles() const { return tiles_; }
    std::optional<uint64_t> lastUsed(int64_t index) const;
    const std::vector<GLuint>& spare() const { return spare_; }
    uint64_t tick() const { return tick_; }
    uint64_t renderCount() const { return renders_; }  // successful renderings since creation

private:
    GLuint render(const GlFunctions& gl, int64_t index, const Geometry& geometry,
                  const WaveformTileSource& source);
    bool prepareTargets(const GlFunctions& gl, int textureHeight);
    void evictIfNeeded();
    void dropAll(const GlFunctions& gl, bool keepingTextures);
    void deleteTextures(const GlFunctions& gl, std::vector<GLuint>& textures);

    GlPipeline fillPipeline_;
    GlPipeline outlinePipeline_;
    std::optional<Geometry> geometry_;
    std::optional<int64_t> generation_;
    std::optional<GlTarget> msTarget_;  // 4-sample RG8, shared by every tile of one height
    GLuint resolveFramebuffer_ = 0;     // a tile texture is attached to it for each resolve
    GLuint amplitudeTexture_ = 0;       // one R32F row of kTextureWidth values
    std::map<int64_t, GLuint> tiles_;
    std::map<int64_t, uint64_t> lastUsed_;
    std::vector<GLuint> spare_;
    uint64_t tick_ = 0;
    uint64_t renders_ = 0;
};

}  // namespace qv
