#pragma once

#include <span>

namespace qv {

enum class GlShaderStage { Vertex, Fragment };

// One named function of the compositor's shader library: a complete GLSL ES 3.00 shader body
// (without its #version line).
struct GlShaderFunction {
    const char* name;
    GlShaderStage stage;
    const char* source;
};

// Every function the compositor's pipelines use, under the names they are looked up by.
std::span<const GlShaderFunction> glShaderLibrary();

}  // namespace qv
