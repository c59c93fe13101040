/*
 * Renders waveform bars into tile textures and hands them out by index until the geometry or the
 * source's generation changes. A miss asks the source for one row of amplitudes, uploads it, draws
 * both pipelines into a shared multisample target and resolves that into a new or recycled
 * texture. Textures move between the tiles in use and a spare list, and a tick counted up on each
 * lookup decides which tile gives way. Dropping stale tiles has to come before the lookup, since
 * the map's key is the index alone.
 */
#include "engine/gl/WaveformTileCache.h"

#include <algorithm>

namespace qv {
namespace {

constexpr int kTileSamples = 4;

}  // namespace

WaveformTileCache::WaveformTileCache(const GlPipeline& fillPipeline,
                                     const GlPipeline& outlinePipeline)
    : fillPipeline_(fillPipeline), outlinePipeline_(outlinePipeline) {}

GLuint WaveformTileCache::texture(const GlFunctions& gl, int64_t index, const Geometry& geometry,
                                  const WaveformTileSource& source) {
    const std::optional<int64_t> generation =
        source.generation ? source.generation() : std::nullopt;
    // Without a generation the cache stays untouched, so its tiles are still valid if the same
    // generation is reported again.
    if (!generation) return 0;
    if (geometry_ && *geometry_ == geometry) {
        if (generation_ != generation) {
            // New data at the same geometry needs textures of the same size, so they are kept for
            // reuse.
            dropAll(gl, true);
            generation_ = generation;
        }
    } else {
        // Textures fit a new geometry only while the tile height stays.
        dropAll(gl, geometry_ && geometry_->textureHeight == geometry.textureHeight);
        geometry_ = geometry;
        generation_ = generation;
    }

    ++tick_;
    if (auto it = tiles_.find(index); it != tiles_.end()) {
        lastUsed_[index] = tick_;
        return it->second;
    }
    // Rendering comes before eviction, so a failure costs no cached tile. With 8 tiles held and no
    // spare, a miss therefore creates a ninth texture; the evicted one then becomes the spare that
    // the next miss takes.
    const GLuint made = render(gl, index, geometry, source);
    if (made == 0) return 0;
    evictIfNeeded();
    tiles_[index] = made;
    lastUsed_[index] = tick_;
    return made;
}

// Reading the tick does not count as a use, so it leaves the eviction order alone.
std::optional<uint64_t> WaveformTileCache::lastUsed(int64_t index) const {
    const auto it = lastUsed_.find(index);
    if (it == lastUsed_.end()) return std::nullopt;
    return it->second;
}

GLuint WaveformTileCache::render(const GlFunctions& gl, int64_t index, const Geometry& geometry,
                                 const WaveformTileSource& source) {
    const int h = geometry.textureHeight;
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones.
    if (!(geometry.pixelsPerSecond > 0.0) || h < 1 || !source.slice) return 0;

    GLuint tile = 0;
    if (!spare_.empty()) {
        // A spare still holds its former tile. The resolve below overwrites the full texture, so
        // it needs no clearing.
        tile = spare_.back();
        spare_.pop_back();
    } else {
        tile = makeTexture(gl, GL_RG8, kTextureWidth, h);
        if (tile == 0) return 0;
    }
    // A texture taken for a failed rendering is deleted, not kept: GL has no reference count.
    const auto fail = [&] {
        gl.DeleteTextures(1, &tile);
        return GLuint{0};
    };
    if (!prepareTargets(gl, h)) return fail();

    // Column j stands for media pixel index * 2048 - 2 + j.
    const double start =
        (static_cast<double>(index) * kTileWidth - kBleed) / geometry.pixelsPerSecond;
    // At 100 pixels per second tile 1 starts at (2048 - 2) / 100 = 20.46 s with a step of 0.01 s,
    // so its first column after the bleed is 20.48 s. Tile 0 starts at -0.02 s: the source is also
    // asked for times before zero.
    const std::vector<float> values =
        source.slice(start, 1.0 / geometry.pixelsPerSecond, kTextureWidth);
    // The upload below reads exactly kTextureWidth floats from this vector; a shorter one would be
    // read past its end.
    if (values.size() != static_cast<size_t>(kTextureWidth)) return fail();

    // Empties the queue of errors left by earlier calls, so that the check after the resolve
    // judges this rendering alone.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, amplitudeTexture_);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTextureWidth, 1, GL_RED, GL_FLOAT, values.data());

    gl.BindFramebuffer(GL_FRAMEBUFFER, msTarget_->framebuffer);
    gl.Viewport(0, 0, kTextureWidth, h);
    // The scissor test and the colour mask both limit a clear, and the scissor also limits the
    // blit below. Leftover state from other drawing would leave parts of the tile stale.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);

    // One bar per texel column, centred on it and one column wide.
    const float inflateX = geometry.outlinePx / static_cast<float>(kTextureWidth);
    // The outline is given in pixels but the shader takes fractions of the target: 2 px at a
    // height of 200 is 0.01. The two axes differ because the texture is not square.
    const float inflateY = geometry.outlinePx / static_cast<float>(h);
    for (const GlPipeline* pipeline : {&outlinePipeline_, &fillPipeline_}) {
        pipeline->use(gl);
        const auto u = [&](const char* name) { return pipeline->uniform(gl, name); };
        const bool outline = pipeline == &outlinePipeline_;
        gl.Uniform1i(u("u_amplitudes"), 0);
        gl.Uniform1f(u("u_firstOffsetFrac"), 0.5f / kTextureWidth);
        gl.Uniform1f(u("u_stepFrac"), 1.0f / kTextureWidth);
        gl.Uniform1f(u("u_barWidthFrac"), 1.0f / kTextureWidth);
        gl.Uniform1f(u("u_maxHeightFrac"), geometry.halfHeightFraction);
        gl.Uniform1f(u("u_inflateX"), outline ? inflateX : 0.0f);
        gl.Uniform1f(u("u_inflateY"), outline ? inflateY : 0.0f);
        gl.DrawArraysInstanced(GL_TRIANGLES, 0, 6, kTextureWidth);
    }
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Resolve into the tile: red from the fill pass, green from the outline pass.
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
    gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tile, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, msTarget_->framebuffer);
    // A multisample resolve requires identical source and destination rectangles, which is why the
    // target has the tile's exact size.
    gl.BlitFramebuffer(0, 0, kTextureWidth, h, 0, 0, kTextureWidth, h, GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
    // Detached before any deletion: deleting a texture does not detach it from a framebuffer that
    // is not bound at the time.
    gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (gl.GetError() != GL_NO_ERROR) return fail();
    ++renders_;
    return tile;
}

bool WaveformTileCache::prepareTargets(const GlFunctions& gl, int textureHeight) {
    // The target's height has to equal the tile's for the resolve, so one of another height is
    // replaced. The resolve framebuffer and the amplitude row do not depend on the height and are
    // created once.
    if (msTarget_ && msTarget_->height != textureHeight) {
        deleteTarget(gl, *msTarget_);
        msTarget_.reset();
    }
    if (!msTarget_) {
        msTarget_ = makeMultisampleTarget(gl, GL_RG8, kTileSamples, kTextureWidth, textureHeight);
        if (!msTarget_) return false;
    }
    if (resolveFramebuffer_ == 0) gl.GenFramebuffers(1, &resolveFramebuffer_);
    if (amplitudeTexture_ == 0) {
        amplitudeTexture_ = makeTexture(gl, GL_R32F, kTextureWidth, 1);
        if (amplitudeTexture_ == 0) return false;
        // Float textures cannot be filtered: nearest keeps the texture complete.
        gl.BindTexture(GL_TEXTURE_2D, amplitudeTexture_);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    return resolveFramebuffer_ != 0;
}

void WaveformTileCache::evictIfNeeded() {
    if (tiles_.size() < kCapacity) return;
    // Every lookup gives one tile a new tick, so the oldest is unique.
    const auto oldest =
        std::min_element(lastUsed_.begin(), lastUsed_.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    const int64_t index = oldest->first;
    // tiles_ and lastUsed_ hold the same indices, so at() finds the tile. Any change to one map
    // has to be made to the other.
    spare_.push_back(tiles_.at(index));
    tiles_.erase(index);
    lastUsed_.erase(oldest);
}

void WaveformTileCache::dropAll(const GlFunctions& gl, bool keepingTextures) {
    if (keepingTextures) {
        // Appended in index order behind the existing spares. With 3 spares and 8 tiles the list
        // reaches 11, and the front 3 are deleted.
        for (const auto& [index, tile] : tiles_) spare_.push_back(tile);
        if (spare_.size() > kCapacity) {
            // The oldest textures are at the front; the last kCapacity stay.
            std::vector<GLuint> dropped(spare_.begin(), spare_.end() - kCapacity);
            spare_.erase(spare_.begin(), spare_.end() - kCapacity);
            deleteTextures(gl, dropped);
        }
    } else {
        std::vector<GLuint> dropped = spare_;
        for (const auto& [index, tile] : tiles_) dropped.push_back(tile);
        spare_.clear();
        deleteTextures(gl, dropped);
        // The multisample target goes too, as it was made for the old height.
        if (msTarget_) deleteTarget(gl, *msTarget_);
        msTarget_.reset();
    }
    tiles_.clear();
    lastUsed_.clear();
}

void WaveformTileCache::deleteTextures(const GlFunctions& gl, std::vector<GLuint>& textures) {
    if (!textures.empty())
        gl.DeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    textures.clear();
}

// Forgetting geometry and generation makes the next request start from nothing, so the cache can
// be used again after a release. The tick and the render count run on.
void WaveformTileCache::release(const GlFunctions& gl) {
    dropAll(gl, false);
    if (resolveFramebuffer_ != 0) gl.DeleteFramebuffers(1, &resolveFramebuffer_);
    if (amplitudeTexture_ != 0) gl.DeleteTextures(1, &amplitudeTexture_);
    resolveFramebuffer_ = 0;
    amplitudeTexture_ = 0;
    geometry_.reset();
    generation_.reset();
}

}  // namespace qv
