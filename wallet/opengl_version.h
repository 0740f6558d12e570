// Whether the window's OpenGL context can run the wallet's renderer.
#pragma once

#include <optional>
#include <string>

namespace morvo {

// Dear ImGui's fixed-function renderer needs OpenGL 1.1: textures, vertex arrays,
// blending and the scissor test.
inline constexpr int RENDERER_GL_MAJOR = 1;
inline constexpr int RENDERER_GL_MINOR = 1;

// The "Error: " line for a context whose version text (GL_VERSION: "major.minor",
// then anything; null when the context gives none) names an OpenGL older than the
// renderer needs, or none at all; nothing when the context will do.
[[nodiscard]] std::optional<std::string> opengl_version_error(const char* version);

}  // namespace morvo
