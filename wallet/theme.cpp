// The wallet's light theme on Dear ImGui's style.
//
// Dear ImGui draws every frame with one border colour and never grows a control, so
// the states it cannot express are painted by the wallet's own button and field
// helpers (layout.cpp): the ink outline under the pointer, the black outline and white
// foreground while pressed, the 1-point growth of hovered and pressed buttons, and the
// keyboard focus ring, whose corners follow each control's own radius.
// The style has no light or dark variants, so the same palette holds whatever the
// system prefers.
#include "theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "layout.h"
#include "screen_rules.h"

namespace morvo {

void apply_theme(ImGuiContext& ctx) {
    using ui::pt;
    ImGuiStyle style = ctx.Style;
    ImGui::StyleColorsLight(&style);

    ImVec4* c = style.Colors;
    c[ImGuiCol_WindowBg] = c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] =
        ImGui::ColorConvertU32ToFloat4(PAGE);
    c[ImGuiCol_FrameBg] = ImGui::ColorConvertU32ToFloat4(FIELD);
    c[ImGuiCol_FrameBgHovered] = ImGui::ColorConvertU32ToFloat4(WHITE);
    c[ImGuiCol_FrameBgActive] = ImGui::ColorConvertU32ToFloat4(INK);
    c[ImGuiCol_Button] = c[ImGuiCol_ButtonHovered] = ImGui::ColorConvertU32ToFloat4(WHITE);
    c[ImGuiCol_ButtonActive] = ImGui::ColorConvertU32ToFloat4(INK);
    c[ImGuiCol_Text] = ImGui::ColorConvertU32ToFloat4(INK);
    c[ImGuiCol_Border] = c[ImGuiCol_Separator] = ImGui::ColorConvertU32ToFloat4(HAIRLINE);
    c[ImGuiCol_TextSelectedBg] = ImGui::ColorConvertU32ToFloat4(SELECTION);
    c[ImGuiCol_NavHighlight] = ImGui::ColorConvertU32ToFloat4(INK);

    style.FrameBorderSize = pt(1);
    style.FrameRounding = pt(2);
    style.ItemSpacing = ImVec2(pt(8), pt(4));
    style.FramePadding = ImVec2(pt(14), pt(8));
    ctx.Style = style;
}

}  // namespace morvo
