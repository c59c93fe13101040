#pragma once

// Internal to the engine's GL code: never include from a public engine header.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gl/GlFunctions.h"
#include "engine/gl/GlShaderLibrary.h"

namespace qv {

enum class GlBlend { Off, StraightAlpha, Premultiplied };
enum class GlWriteMask { All, Colour, RedOnly, GreenOnly };  // Colour: all but alpha

// A linked program with its fixed-function state: what a render pipeline is elsewhere.
struct GlPipeline {
    GLuint program = 0;
    GlBlend blend = GlBlend::Off;
    GlWriteMask writeMask = GlWriteMask::All;

    // Selects the program and sets blending and the colour write mask.
    void use(const GlFunctions& gl) const;
    GLint uniform(const GlFunctions& gl, const char* name) const;
};

// A colour target: a framebuffer with either a multisampled renderbuffer or a texture attached.
struct GlTarget {
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;  // multisampled targets
    GLuint texture = 0;       // single-sampled targets, also sampled by shaders
    int width = 0;
    int height = 0;
};

// Creates a multisampled colour target; nothing when the framebuffer is incomplete.
std::optional<GlTarget> makeMultisampleTarget(const GlFunctions& gl, GLenum internalFormat,
                                              int samples, int width, int height);
// Creates a texture target, sampled linearly and clamped to the edge.
std::optional<GlTarget> makeTextureTarget(const GlFunctions& gl, GLenum internalFormat, int width,
                                          int height);
// The same holding its pixels as B, G, R, A bytes (GL_EXT_texture_format_BGRA8888, which has no
// immutable form in ES 3.0); nothing when the context cannot render to it.
std::optional<GlTarget> makeBgraTextureTarget(const GlFunctions& gl, int width, int height);
void deleteTarget(const GlFunctions& gl, GlTarget& target);

// Creates an immutable texture, sampled linearly and clamped to the edge; 0 on failure.
GLuint makeTexture(const GlFunctions& gl, GLenum internalFormat, int width, int height);

// Copies BGRA pixels from RGBA ones (or back): swaps the first and third byte of every pixel.
void swapRedBlue(uint8_t* destination, const uint8_t* source, size_t bytes);

// Compiled shader functions of the library, by name, with the failure log lines of the compositor.
class GlShaderModule {
public:
    // Compiles every function of the library. On failure, `error` gets the compiler's message.
    static std::optional<GlShaderModule> compile(
        const GlFunctions& gl, std::string& error,
        std::span<const GlShaderFunction> library = glShaderLibrary());
    GlShaderModule(GlShaderModule&& other) noexcept;
    GlShaderModule& operator=(GlShaderModule&&) = delete;
    ~GlShaderModule();

    // The compiled shader of a vertex or fragment function, 0 when the library has none.
    GLuint vertexFunction(std::string_view name) const;
    GLuint fragmentFunction(std::string_view name) const;

    // Links vertex and fragment functions into a pipeline. A missing function or a refused link
    // writes the compositor's log line and gives nothing.
    std::optional<GlPipeline> makePipeline(std::string_view vertexName,
                                           std::string_view fragmentName, GlBlend blend,
                                           GlWriteMask writeMask,
                                           const std::string& rendererName) const;

private:
    explicit GlShaderModule(const GlFunctions& gl) : gl_(&gl) {}
    GLuint find(std::string_view name, int stage) const;

    const GlFunctions* gl_;
    struct Compiled {
        std::string_view name;
        int stage;
        GLuint shader;
    };
    std::vector<Compiled> shaders_;
};

}  // namespace qv
