// Small layout helpers Dear ImGui lacks: logical points, column edges, vertical gaps,
// rows placed left to right or right to left with their items centred or on the bottom
// edge, letter-spaced text, outlines drawn outside a face, themed buttons and fields,
// and a framed block whose size is known only after its content.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvo::ui {

// Pixels per logical point: the display's content scale, 1 on a plain display.
void set_scale(float pixels_per_point);
[[nodiscard]] float scale();
[[nodiscard]] inline float pt(float points) { return points * scale(); }

// The column the items are laid out in, as screen x coordinates. Widgets take their
// width from it and texts wrap at its right edge.
void push_column(float left, float right);
void pop_column();
[[nodiscard]] float column_left();
[[nodiscard]] float column_right();
// From the cursor to the column's right edge.
[[nodiscard]] float available_width();

// Empty space down the column, not followed by item spacing.
void gap(float points);
// A rectangle of the given size at the cursor that reacts to nothing; returns its top-left.
ImVec2 take_space(ImVec2 size);

// Text in a font and colour that wraps at the column's right edge; takes space. A text
// longer than MOST_CHARACTERS_SHOWN characters is cut there and ends with "…".
void text(std::string_view s, ImFont* font, ImU32 colour);
// Dear ImGui draws every line of a wrapped text, however far outside the window, at
// four vertices a letter, and the drawing of one window holds at most 65,535 vertices:
// texts from outside (error texts, the status line) could hold any number of letters.
inline constexpr std::size_t MOST_CHARACTERS_SHOWN = 2000;
// How many bytes of s hold its first MOST_CHARACTERS_SHOWN characters (all of s when
// it has no more); never cuts a UTF-8 sequence.
[[nodiscard]] std::size_t shown_length(std::string_view s);
[[nodiscard]] ImVec2 text_size(std::string_view s, ImFont* font);
// Text with extra space between letters, painted at pos (no space taken).
void paint_spaced_text(ImDrawList* dl, ImVec2 pos, std::string_view s, ImFont* font, ImU32 colour,
                       float spacing_points);
[[nodiscard]] ImVec2 spaced_text_size(std::string_view s, ImFont* font, float spacing_points);

// The rectangle with its corners moved to the nearest whole pixels.
[[nodiscard]] ImRect snap(ImVec2 min, ImVec2 max);

// An outline of the given width lying just outside the rectangle min..max, whose
// corners are first moved to whole pixels so that a 1-point line is crisp.
void outline_outside(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 colour, float rounding, float width);

// The keyboard focus ring of the control id over the rectangle: ink, a little outside
// the control, its corners concentric with the control's radius. Drawn only while
// the keyboard has moved the focus to that control.
void focus_ring(const ImRect& control, ImGuiID id, float radius);

// A row of items painted at explicit places. Every item is followed by the item
// spacing across; a gap is not.
class Row {
public:
    using Paint = std::function<void(ImDrawList*, ImVec2 top_left)>;
    Row& item(ImVec2 size, Paint paint);
    Row& gap(float points);
    [[nodiscard]] float height() const;
    enum class Align { Centre, Bottom };
    // From left_x rightwards, in a band top..top+band_height.
    void paint_left_to_right(float left_x, float top, float band_height, Align align) const;
    // From right_x leftwards, the first item nearest the edge.
    void paint_right_to_left(float right_x, float top, float band_height, Align align) const;

private:
    struct Part {
        ImVec2 size;
        Paint paint;  // empty for a gap
    };
    std::vector<Part> parts_;
};

// A button painted with the theme's control states: at rest a hairline outline; under
// the pointer an ink outline and a face grown by 1 point; pressed a black outline, the
// grown face and the pressed face colour. Returns true on a click (pointer or keyboard).
struct ButtonLook {
    ImU32 face_rest, face_hover, face_pressed;
    ImU32 caption_rest, caption_pressed;
    float radius_points;
};
bool button(const char* id, std::string_view caption, ImFont* font, ImVec2 size, const ButtonLook& look);
#ifdef MORVO_TEST_HOOKS
// Where the button of that id was drawn last (screen pixels; empty if never): lets the
// frame-cycle tests aim the pointer at it. In the tests' build only.
[[nodiscard]] ImRect button_rect(std::string_view id);
#endif

// A single-line field over the whole given width with a hint while empty, in the
// theme's field colours; the outline turns ink under the pointer and while editing.
// Its text is clipped at the padding on both sides.
struct FieldResult {
    bool entered = false;  // Enter was pressed in the field in this frame
};
FieldResult text_field(const char* id, std::string& text, const char* hint, ImFont* font, float width,
                       ImVec2 padding_points);

// A block with a fill and an outline around content whose height is known only once
// it is drawn: the content goes to a second draw channel, the face is painted under it.
class FramedBlock {
public:
    // Spans from the cursor to the column's right edge; content inset by margin on every side.
    explicit FramedBlock(float margin_points);
    // Paints the face and the outline (outside the face) and takes the block's space.
    void end(ImU32 fill, ImU32 outline, float radius_points);

private:
    ImDrawListSplitter splitter_;
    ImVec2 start_;
    float right_;
    float margin_;
};

}  // namespace morvo::ui
