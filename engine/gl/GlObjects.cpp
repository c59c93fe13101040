/*
 * Creates and frees the GL objects that drawing needs: textures, framebuffer targets, compiled
 * shaders and linked programs. The target makers allocate storage, then pass through
 * withFramebuffer, which attaches it and checks the result; a failure frees what was made and
 * returns nothing. GlShaderModule::compile turns the library into shaders, and makePipeline links
 * two of them into a GlPipeline, whose use() must run before drawing with it. Textures, targets
 * and pipelines are plain ids that the caller has to delete, while the module deletes its own
 * shaders. The GL context must be current throughout.
 */
#include "engine/gl/GlObjects.h"

#include <algorithm>

#include "engine/ScrubDiagLog.h"

namespace qv {
namespace {

// GLSL accepts the version directive only ahead of all other code, so it is passed as a separate
// first string. That lets a library source such as kBarFewFragment open with a #define.
constexpr const char* kVersionLine = "#version 300 es\n";

// The info log of a shader or a program, without its trailing terminator and newlines.
template <typename GetIv, typename GetLog>
std::string infoLog(GLuint object, GetIv getIv, GetLog getLog) {
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminator in the length, so a 5-character log reports 6 and the text ends in
    // a zero byte, trimmed below.
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0) getLog(object, length, nullptr, text.data());
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
    return text;
}

// Acts on the texture currently bound. The default minifying filter needs mipmaps, and without
// this a one-level texture from TexImage2D would be incomplete and sample as black.
void setSampling(const GlFunctions& gl) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Attaches the target's renderbuffer or texture to a new framebuffer; nothing (and the target
// deleted) when the framebuffer is incomplete.
std::optional<GlTarget> withFramebuffer(const GlFunctions& gl, GlTarget target) {
    gl.GenFramebuffers(1, &target.framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    // A non-zero renderbuffer id decides the kind of attachment, so a target must carry one or the
    // other, not both.
    if (target.renderbuffer != 0) {
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                   target.renderbuffer);
    } else {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture,
                                0);
    }
    const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL errors stay recorded until read, so this also catches a failed
    // RenderbufferStorageMultisample, which its caller does not check. An error left pending by
    // earlier code would be taken for a failure here.
    if (!complete || gl.GetError() != GL_NO_ERROR) {
        deleteTarget(gl, target);
        return std::nullopt;
    }
    return target;
}

}  // namespace

void GlPipeline::use(const GlFunctions& gl) const {
    gl.UseProgram(program);
    switch (blend) {
        case GlBlend::Off:
            gl.Disable(GL_BLEND);
            break;
        case GlBlend::StraightAlpha:
            gl.Enable(GL_BLEND);
            gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            // Alpha has its own source factor, GL_ONE. Alpha 0.5 over an opaque pixel gives 0.5 +
            // 1 * 0.5 = 1; with GL_SRC_ALPHA it would give 0.25 + 0.5 = 0.75 and leave the target
            // partly transparent.
            gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                 GL_ONE_MINUS_SRC_ALPHA);
            break;
        case GlBlend::Premultiplied:
            gl.Enable(GL_BLEND);
            gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            // The shader has already multiplied colour by alpha, so the source is added as it is:
            // 0.5 over 0.2 at alpha 0.5 gives 0.5 + 0.1 = 0.6.
            gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
    }
    // The mask stays set after the draw and limits glClear as well, so clearing after a RedOnly
    // pipeline changes red alone.
    switch (writeMask) {
        case GlWriteMask::All:
            gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            break;
        case GlWriteMask::Colour:
            gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
            break;
        case GlWriteMask::RedOnly:
            gl.ColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
            break;
        case GlWriteMask::GreenOnly:
            gl.ColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
            break;
    }
}

GLint GlPipeline::uniform(const GlFunctions& gl, const char* name) const {
    // Gives -1 for a name the linked program does not use; GL ignores uniform calls on location
    // -1.
    return gl.GetUniformLocation(program, name);
}

GLuint makeTexture(const GlFunctions& gl, GLenum internalFormat, int width, int height) {
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexStorage2D(GL_TEXTURE_2D, 1, internalFormat, width, height);
    setSampling(gl);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    if (gl.GetError() != GL_NO_ERROR) {
        gl.DeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

std::optional<GlTarget> makeMultisampleTarget(const GlFunctions& gl, GLenum internalFormat,
                                              int samples, int width, int height) {
    GlTarget target;
    target.width = width;
    target.height = height;
    gl.GenRenderbuffers(1, &target.renderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, target.renderbuffer);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    return withFramebuffer(gl, target);
}

std::optional<GlTarget> makeTextureTarget(const GlFunctions& gl, GLenum internalFormat, int width,
                                          int height) {
    GlTarget target;
    target.width = width;
    target.height = height;
    target.texture = makeTexture(gl, internalFormat, width, height);
    // Stops here because withFramebuffer would otherwise attach texture 0, which is no texture.
    if (target.texture == 0) return std::nullopt;
    return withFramebuffer(gl, target);
}

std::optional<GlTarget> makeBgraTextureTarget(const GlFunctions& gl, int width, int height) {
    GlTarget target;
    target.width = width;
    target.height = height;
    gl.GenTextures(1, &target.texture);
    gl.BindTexture(GL_TEXTURE_2D, target.texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, kGlBgraExt, width, height, 0, kGlBgraExt, GL_UNSIGNED_BYTE,
                  nullptr);
    setSampling(gl);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    if (gl.GetError() != GL_NO_ERROR) {
        deleteTarget(gl, target);
        return std::nullopt;
    }
    return withFramebuffer(gl, target);
}

void deleteTarget(const GlFunctions& gl, GlTarget& target) {
    if (target.framebuffer != 0) gl.DeleteFramebuffers(1, &target.framebuffer);
    if (target.renderbuffer != 0) gl.DeleteRenderbuffers(1, &target.renderbuffer);
    if (target.texture != 0) gl.DeleteTextures(1, &target.texture);
    // Zeroed ids make a second call on the same target harmless, and the tests above let a
    // half-built target be passed in.
    target = GlTarget{};
}

void swapRedBlue(uint8_t* destination, const uint8_t* source, size_t bytes) {
    // The size is in bytes, and a trailing partial pixel is skipped: with 10 bytes, i takes 0 and
    // 4, and the last two bytes stay unwritten. The buffers must not overlap: in place, pixel 1 2
    // 3 4 would become 3 2 3 4, as byte 0 is overwritten before it is read.
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        destination[i] = source[i + 2];
        destination[i + 1] = source[i + 1];
        destination[i + 2] = source[i];
        destination[i + 3] = source[i + 3];
    }
}

std::optional<GlShaderModule> GlShaderModule::compile(const GlFunctions& gl, std::string& error,
                                                      std::span<const GlShaderFunction> library) {
    GlShaderModule module(gl);
    for (const GlShaderFunction& function : library) {
        const GLenum type =
            function.stage == GlShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
        const GLuint shader = gl.CreateShader(type);
        const char* sources[] = {kVersionLine, function.source};
        gl.ShaderSource(shader, 2, sources, nullptr);
        gl.CompileShader(shader);
        GLint compiled = GL_FALSE;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled != GL_TRUE) {
            error = std::string(function.name) + " : " +
                    infoLog(shader, gl.GetShaderiv, gl.GetShaderInfoLog);
            // This shader is not in the module yet, so it is deleted by hand; those compiled
            // before it go with the module's destructor on return.
            gl.DeleteShader(shader);
            return std::nullopt;
        }
        // The name is kept as a view, so the library's strings must outlive the module.
        module.shaders_.push_back({function.name, static_cast<int>(function.stage), shader});
    }
    return module;
}

GlShaderModule::GlShaderModule(GlShaderModule&& other) noexcept
    : gl_(other.gl_), shaders_(std::move(other.shaders_)) {
    // The moved-from module is still destroyed, and must hold no ids or the shaders would be
    // deleted twice.
    other.shaders_.clear();
}

GlShaderModule::~GlShaderModule() {
    for (const Compiled& compiled : shaders_) gl_->DeleteShader(compiled.shader);
}

GLuint GlShaderModule::find(std::string_view name, int stage) const {
    for (const Compiled& compiled : shaders_) {
        if (compiled.name == name && compiled.stage == stage) return compiled.shader;
    }
    return 0;
}

GLuint GlShaderModule::vertexFunction(std::string_view name) const {
    return find(name, static_cast<int>(GlShaderStage::Vertex));
}

GLuint GlShaderModule::fragmentFunction(std::string_view name) const {
    return find(name, static_cast<int>(GlShaderStage::Fragment));
}

std::optional<GlPipeline> GlShaderModule::makePipeline(std::string_view vertexName,
                                                       std::string_view fragmentName, GlBlend blend,
                                                       GlWriteMask writeMask,
                                                       const std::string& rendererName) const {
    const GlFunctions& gl = *gl_;
    const GLuint vertex = vertexFunction(vertexName);
    if (vertex == 0) {
        ScrubDiagLog::log("GlCompositor : fonction vertex «" + std::string(vertexName) +
                          "» absente de la bibliothèque");
        return std::nullopt;
    }
    const GLuint fragment = fragmentFunction(fragmentName);
    if (fragment == 0) {
        ScrubDiagLog::log("GlCompositor : fonction fragment «" + std::string(fragmentName) +
                          "» absente de la bibliothèque");
        return std::nullopt;
    }
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    // A linked program no longer needs its shaders. Detaching them lets the module's destructor
    // really free them, even while pipelines made from it live on.
    gl.DetachShader(program, vertex);
    gl.DetachShader(program, fragment);
    GLint linked = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        // The log must be read before DeleteProgram, and it is fetched only when logging is on.
        if (ScrubDiagLog::isEnabled()) {
            ScrubDiagLog::log("GlCompositor : pipeline «" + std::string(vertexName) + "/" +
                              std::string(fragmentName) + "» refusé par le GPU (" + rendererName +
                              ") : " + infoLog(program, gl.GetProgramiv, gl.GetProgramInfoLog));
        }
        gl.DeleteProgram(program);
        return std::nullopt;
    }
    return GlPipeline{program, blend, writeMask};
}

}  // namespace qv
