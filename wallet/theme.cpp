// The wallet's light theme on Dear ImGui's style.
//
// How the theme's roles map onto ImGuiStyle:
//   panel background, floating windows   WindowBg, ChildBg, PopupBg  #F6F5F2
//   text-field background                FrameBg                     #FAF9F7
//   control fills under the pointer      FrameBgHovered              #FFFFFF
//   control fills while pressed          FrameBgActive               #171614
//   button face at rest / hovered        Button / ButtonHovered      #FFFFFF
//   button face pressed                  ButtonActive                #171614
//   general text colour                  Text                        #171614
//   static outlines and separators       Border, Separator           #171614 @31, FrameBorderSize 1
//   selection highlight                  TextSelectedBg              #171614 @28
//   keyboard focus ring                  NavHighlight                #171614
//   item spacing 8 x 4, button padding 14 x 8, corner radius 2 (FrameRounding)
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
#include "text_forms.h"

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
