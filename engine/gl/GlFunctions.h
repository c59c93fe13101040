/*
 * Declares the GL entry points as a table of function pointers, all generated from one list.
 * QV_GL_FUNCTIONS is an X-macro: each entry pairs a pointer type from gl3.h with a name, and
 * whoever expands the list decides what an entry turns into. GlFunctions expands it into members
 * that start null, so a table has to be filled before anything is called through it.
 * GL_GLES_PROTOTYPES is 0 ahead of the include so that gl3.h declares no functions of its own; a
 * direct glViewport call then fails to compile rather than to link. Using another GL function
 * takes a new entry in the list.
 */
#pragma once

// Internal to the engine's GL code: never include from a public engine header.

#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

namespace qv {

// GL_EXT_read_format_bgra
inline constexpr GLenum kGlBgraExt = 0x80E1;

// Every GL function the engine calls. Only EGL is linked; these come from eglGetProcAddress.
#define QV_GL_FUNCTIONS(X)                                                     \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                   \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                     \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                         \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                               \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                             \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                       \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                               \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)                   \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                           \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                               \
    X(PFNGLBUFFERDATAPROC, BufferData)                                         \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                 \
    X(PFNGLCLEARPROC, Clear)                                                   \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                         \
    X(PFNGLCOLORMASKPROC, ColorMask)                                           \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                   \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                   \
    X(PFNGLCREATESHADERPROC, CreateShader)                                     \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                   \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                         \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                   \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                       \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                     \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                 \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                         \
    X(PFNGLDETACHSHADERPROC, DetachShader)                                     \
    X(PFNGLDISABLEPROC, Disable)                                               \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                         \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced)                       \
    X(PFNGLENABLEPROC, Enable)                                                 \
    X(PFNGLFINISHPROC, Finish)                                                 \
    X(PFNGLFLUSHPROC, Flush)                                                   \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)               \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                     \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                         \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                               \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                             \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                       \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                               \
    X(PFNGLGETERRORPROC, GetError)                                             \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                       \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                           \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                     \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                             \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                       \
    X(PFNGLGETSTRINGPROC, GetString)                                           \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                         \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                       \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                 \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                       \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                         \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                         \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample) \
    X(PFNGLSCISSORPROC, Scissor)                                               \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                     \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                         \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                   \
    X(PFNGLTEXSTORAGE2DPROC, TexStorage2D)                                     \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                   \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                           \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                           \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                           \
    X(PFNGLUNIFORM3FPROC, Uniform3f)                                           \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                           \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                       \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                         \
    X(PFNGLVIEWPORTPROC, Viewport)

// The loaded entry points, named without their "gl" prefix: gl.Viewport(...).
struct GlFunctions {
// Turns one list entry into one member: X(PFNGLVIEWPORTPROC, Viewport) becomes PFNGLVIEWPORTPROC
// Viewport = nullptr; and is called as gl.Viewport(...). The semicolon belongs here because the
// list puts no separator between its entries. A name may appear in the list once, as a second
// entry would declare the same member again and not compile. The null default gives an unfilled
// entry a known value that can be tested, where an uninitialised pointer could not be told from a
// loaded one.
#define QV_GL_MEMBER(type, name) type name = nullptr;
    // The helper macro must exist by this line, since the list is expanded here and not where it
    // was defined. It is undefined straight after so that its name does not reach the files that
    // include this header. QV_GL_FUNCTIONS itself stays defined: other code can expand it with its
    // own macro, for instance to build each name with its gl prefix for a lookup, and so cannot
    // drift from the members. Copying the struct copies just the pointers. GlShaderModule keeps a
    // pointer to the table it is given, so that table must outlive the module.
    QV_GL_FUNCTIONS(QV_GL_MEMBER)
#undef QV_GL_MEMBER
};

}  // namespace qv
