// Whether the window's OpenGL context can run the wallet's renderer.
#include "opengl_version.h"

#include <cctype>
#include <string_view>

#include "screen_rules.h"

namespace morvo {
namespace {

// The number at the start of text, moving text past it; nothing when it starts with
// no digit or the number is absurdly long.
std::optional<int> take_number(std::string_view& text) {
    int value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
        if (digits == 6) return std::nullopt;
        value = value * 10 + (text[digits] - '0');
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

}  // namespace

std::optional<std::string> opengl_version_error(const char* version) {
    if (!version || !*version) return window_error_line("the OpenGL context reports no version");
    std::string_view rest(version);
    const std::optional<int> major = take_number(rest);
    std::optional<int> minor;
    if (major && !rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        minor = take_number(rest);
    }
    const std::string needed = "OpenGL " + std::to_string(RENDERER_GL_MAJOR) + "." +
                               std::to_string(RENDERER_GL_MINOR) + " or later is needed";
    // A short, printable quote of what the context said.
    std::string said;
    for (const char* p = version; *p && said.size() < 80; ++p)
        said += std::isprint(static_cast<unsigned char>(*p)) ? *p : '?';
    if (!major || !minor) return window_error_line(needed + "; the OpenGL context reports version \"" + said + "\"");
    if (*major > RENDERER_GL_MAJOR || (*major == RENDERER_GL_MAJOR && *minor >= RENDERER_GL_MINOR)) return std::nullopt;
    return window_error_line(needed + "; the display offers OpenGL " + said);
}

}  // namespace morvo
