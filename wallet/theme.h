// The wallet's light theme, installed at start-up and again at the start of every frame.
#pragma once

struct ImGuiContext;

namespace morvo {

// Copies the installed style, replaces its colours with the light scheme plus the
// wallet's own values, sets the spacing, and installs it in ctx.
void apply_theme(ImGuiContext& ctx);

}  // namespace morvo
