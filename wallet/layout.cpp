// Small layout helpers Dear ImGui lacks (see layout.h).
#include "layout.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "screen_rules.h"
#include "theme.h"

namespace morvo::ui {
namespace {

float g_scale = 1.0f;

struct Column {
    float left, right;
};
std::vector<Column> g_columns;

#ifdef MORVO_TEST_HOOKS
struct ButtonPlace {
    std::string id;
    ImRect rect;
};
std::vector<ButtonPlace> g_buttons;

void remember_button(std::string_view id, const ImRect& rect) {
    const auto place = std::find_if(g_buttons.begin(), g_buttons.end(), [&](const ButtonPlace& b) { return b.id == id; });
    if (place != g_buttons.end()) place->rect = rect;
    else g_buttons.push_back({std::string(id), rect});
}
#else
void remember_button(std::string_view, const ImRect&) {}
#endif

}  // namespace

void set_scale(float pixels_per_point) { g_scale = pixels_per_point > 0 ? pixels_per_point : 1.0f; }
float scale() { return g_scale; }

void push_column(float left, float right) { g_columns.push_back({left, std::max(left, right)}); }
void pop_column() { g_columns.pop_back(); }

float column_left() {
    if (!g_columns.empty()) return g_columns.back().left;
    return ImGui::GetCursorScreenPos().x;
}

float column_right() {
    if (!g_columns.empty()) return g_columns.back().right;
    return ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
}

float available_width() { return std::max(0.0f, column_right() - ImGui::GetCursorScreenPos().x); }

void gap(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pt(points)); }

ImVec2 take_space(ImVec2 size) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(size);
    return at;
}

std::size_t shown_length(std::string_view s) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A character starts at every byte that does not continue a UTF-8 sequence.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && characters++ == MOST_CHARACTERS_SHOWN) return i;
    }
    return s.size();
}

void text(std::string_view s, ImFont* font, ImU32 colour) {
    std::string cut;
    if (const std::size_t shown = shown_length(s); shown < s.size()) {
        cut.reserve(shown + 3);
        cut.append(s.substr(0, shown)).append("\u2026");
        s = cut;
    }
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushTextWrapPos(column_right() - ImGui::GetWindowPos().x + ImGui::GetScrollX());
    ImGui::TextUnformatted(s.data(), s.data() + s.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

ImVec2 text_size(std::string_view s, ImFont* font) {
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
}

// Walks the characters of s, calling visit(codepoint, begin, end) for each.
template <class Visit>
static void for_each_char(std::string_view s, Visit visit) {
    const char* p = s.data();
    const char* end = s.data() + s.size();
    while (p < end) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, p, end);
        if (n <= 0) break;
        visit(c, p, p + n);
        p += n;
    }
}

ImVec2 spaced_text_size(std::string_view s, ImFont* font, float spacing_points) {
    float width = 0;
    int count = 0;
    for_each_char(s, [&](unsigned int c, const char*, const char*) {
        width += font->GetCharAdvance(static_cast<ImWchar>(c));
        ++count;
    });
    if (count > 1) width += pt(spacing_points) * static_cast<float>(count - 1);
    return ImVec2(width, font->FontSize);
}

void paint_spaced_text(ImDrawList* dl, ImVec2 pos, std::string_view s, ImFont* font, ImU32 colour,
                       float spacing_points) {
    // Glyph by glyph at fractional positions, as Dear ImGui places the glyphs of one
    // string: drawing each letter as its own text would snap every one to a whole pixel
    // and make the spacing uneven. Only the start is snapped, as ImGui does.
    float x = IM_FLOOR(pos.x);
    const float y = IM_FLOOR(pos.y);
    for_each_char(s, [&](unsigned int c, const char*, const char*) {
        const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(c));
        if (!glyph) return;
        if (glyph->Visible) {
            dl->PrimReserve(6, 4);
            dl->PrimRectUV(ImVec2(x + glyph->X0, y + glyph->Y0), ImVec2(x + glyph->X1, y + glyph->Y1),
                           ImVec2(glyph->U0, glyph->V0), ImVec2(glyph->U1, glyph->V1), colour);
        }
        x += glyph->AdvanceX + pt(spacing_points);
    });
}

ImRect snap(ImVec2 min, ImVec2 max) {
    return ImRect(ImVec2(IM_ROUND(min.x), IM_ROUND(min.y)), ImVec2(IM_ROUND(max.x), IM_ROUND(max.y)));
}

void outline_outside(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 colour, float rounding, float width) {
    // A stroke is centred on its path, and AddRect moves the path half a pixel inwards
    // so that a 1-pixel line covers exactly the rectangle's first and last rows and
    // columns. Pushing the rectangle out by the width plus that half pixel in the
    // other direction lays the stroke on the pixels just outside a face whose corners
    // are whole pixels, with nothing of it on the face.
    const ImRect r = snap(min, max);
    const float h = width * 0.5f;
    dl->AddRect(ImVec2(r.Min.x - h - 0.5f, r.Min.y - h - 0.5f), ImVec2(r.Max.x + h + 0.5f, r.Max.y + h + 0.5f),
                colour, rounding + h, 0, width);
}

// The gap between a control and its keyboard focus ring, and the ring's width.
constexpr float FOCUS_GAP = 2.0f, FOCUS_WIDTH = 1.5f;

void focus_ring(const ImRect& control, ImGuiID id, float radius) {
    // Only on the control that holds the keyboard focus, and only once the keyboard
    // has moved it there: a pointer click focuses without a ring.
    const ImGuiContext& g = *GImGui;
    if (id != g.NavId || g.NavDisableHighlight || g.CurrentWindow->DC.NavHideHighlightOneFrame) return;
    const float gap = pt(FOCUS_GAP), width = pt(FOCUS_WIDTH);
    const ImRect r = snap(control.Min, control.Max);
    // Concentric with the control: the ring's corners follow the control's own radius.
    outline_outside(ImGui::GetWindowDrawList(), ImVec2(r.Min.x - gap, r.Min.y - gap),
                    ImVec2(r.Max.x + gap, r.Max.y + gap), INK, radius + gap, width);
}

Row& Row::item(ImVec2 size, Paint paint) {
    parts_.push_back({size, std::move(paint)});
    return *this;
}

Row& Row::gap(float points) {
    parts_.push_back({ImVec2(pt(points), 0), {}});
    return *this;
}

float Row::height() const {
    float h = 0;
    for (const Part& p : parts_) h = std::max(h, p.size.y);
    return h;
}

static float place_y(float top, float band, float item_height, Row::Align align) {
    if (align == Row::Align::Bottom) return top + band - item_height;
    return top + (band - item_height) * 0.5f;
}

void Row::paint_left_to_right(float left_x, float top, float band_height, Align align) const {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float x = left_x;
    for (const Part& p : parts_) {
        if (!p.paint) {
            x += p.size.x;
            continue;
        }
        p.paint(dl, ImVec2(x, place_y(top, band_height, p.size.y, align)));
        x += p.size.x + spacing;
    }
}

void Row::paint_right_to_left(float right_x, float top, float band_height, Align align) const {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float x = right_x;
    for (const Part& p : parts_) {
        if (!p.paint) {
            x -= p.size.x;
            continue;
        }
        x -= p.size.x;
        p.paint(dl, ImVec2(x, place_y(top, band_height, p.size.y, align)));
        x -= spacing;
    }
}

bool button(const char* id, std::string_view caption, ImFont* font, ImVec2 size, const ButtonLook& look) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, size);
    const bool pressed = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 max(min.x + size.x, min.y + size.y);

    // Theme control states: the face grows by 1 point under the pointer and while
    // pressed, and the outline darkens from the hairline colour to ink, then black.
    const float grow = (hovered || pressed) ? pt(1) : 0.0f;
    const ImVec2 a(min.x - grow, min.y - grow), b(max.x + grow, max.y + grow);
    const ImU32 face = pressed ? look.face_pressed : hovered ? look.face_hover : look.face_rest;
    const ImU32 line = pressed ? BLACK : hovered ? INK : HAIRLINE;
    const float radius = pt(look.radius_points) + grow;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, face, radius);
    dl->AddRect(a, b, line, radius, 0, pt(1));

    const ImVec2 ts = text_size(caption, font);
    const ImVec2 at(min.x + (size.x - ts.x) * 0.5f, min.y + (size.y - ts.y) * 0.5f);
    dl->AddText(font, font->FontSize, at, pressed ? look.caption_pressed : look.caption_rest, caption.data(),
                caption.data() + caption.size());
    focus_ring(ImRect(min, max), ImGui::GetItemID(), radius - grow);

    remember_button(id, ImRect(min, max));
    return clicked;
}

#ifdef MORVO_TEST_HOOKS
ImRect button_rect(std::string_view id) {
    for (const ButtonPlace& b : g_buttons)
        if (b.id == id) return b.rect;
    return ImRect();
}
#endif

namespace {

struct FieldRoom {
    float width;    // the whole field
    float padding;  // on each side
};

// Keeps the caret inside the field's padding on the right. Dear ImGui scrolls a field's
// text only once the caret passes the frame's edge less the left padding, so the last
// characters typed would sit under the right padding, where they are clipped away.
// This runs after the frame's typing and before the field works out its own scrolling,
// which then finds nothing left to do.
int keep_caret_inside(ImGuiInputTextCallbackData* data) {
    const FieldRoom& room = *static_cast<const FieldRoom*>(data->UserData);
    ImGuiContext& g = *GImGui;
    ImGuiInputTextState* state = ImGui::GetInputTextState(g.ActiveId);
    if (!state || !state->CursorFollow) return 0;
    const float visible = room.width - 2 * room.padding;
    const float caret = g.Font->CalcTextSizeA(g.FontSize, FLT_MAX, 0.0f, data->Buf, data->Buf + data->CursorPos).x;
    if (caret - state->ScrollX >= visible) state->ScrollX = IM_FLOOR(caret - visible + room.width * 0.25f);
    return 0;
}

}  // namespace

FieldResult text_field(const char* id, std::string& text, const char* hint, ImFont* font, float width,
                       ImVec2 padding_points) {
    const ImVec2 padding(pt(padding_points.x), pt(padding_points.y));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + font->FontSize + 2 * padding.y);
    const float radius = ImGui::GetStyle().FrameRounding;
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // The frame is painted here, the text by the field under a clip at the padding on
    // both sides, so that a long text never runs into the padding.
    ImGui::RenderFrame(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, radius);
    dl->PushClipRect(ImVec2(min.x + padding.x, min.y), ImVec2(max.x - padding.x, max.y), true);
    ImGui::PushFont(font);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, padding);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_NavHighlight, IM_COL32(0, 0, 0, 0));  // focus_ring below instead
    ImGui::SetNextItemWidth(width);
    FieldRoom room{width, padding.x};
    FieldResult result;
    result.entered = ImGui::InputTextWithHint(
        id, hint, &text, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackAlways, keep_caret_inside,
        &room);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(2);
    ImGui::PopFont();
    dl->PopClipRect();

    // Dear ImGui has one border colour for every frame; the darker outline of a field
    // under the pointer or being edited is painted over it.
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) dl->AddRect(min, max, INK, radius, 0, pt(1));
    focus_ring(ImRect(min, max), ImGui::GetItemID(), radius);
    return result;
}

FramedBlock::FramedBlock(float margin_points)
    : start_(ImGui::GetCursorScreenPos()), right_(column_right()), margin_(pt(margin_points)) {
    splitter_.Split(ImGui::GetWindowDrawList(), 2);
    splitter_.SetCurrentChannel(ImGui::GetWindowDrawList(), 1);
    ImGui::SetCursorScreenPos(ImVec2(start_.x + margin_, start_.y + margin_));
    ImGui::BeginGroup();
    push_column(start_.x + margin_, right_ - margin_);
}

void FramedBlock::end(ImU32 fill, ImU32 outline, float radius_points) {
    pop_column();
    ImGui::EndGroup();
    // The face on whole pixels, so that its edge and the outline just outside it are crisp.
    const ImRect face = snap(start_, ImVec2(right_, ImGui::GetItemRectMax().y + margin_));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    splitter_.SetCurrentChannel(dl, 0);
    dl->AddRectFilled(face.Min, face.Max, fill, pt(radius_points));
    outline_outside(dl, face.Min, face.Max, outline, pt(radius_points), pt(1));
    splitter_.Merge(dl);
    ImGui::SetCursorScreenPos(start_);
    ImGui::Dummy(ImVec2(face.Max.x - start_.x, face.Max.y - start_.y));
}

}  // namespace morvo::ui
