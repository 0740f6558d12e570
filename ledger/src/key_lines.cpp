// The key file's first three non-blank lines, gathered piece by piece. Secret: the
// digits of the seed and ML-DSA lines. No branch or memory address depends on a
// digit's value: the lines are found on a copy of each piece with the digits
// hidden, and the bytes of the piece are only copied.
#include "key_lines.h"

#include <algorithm>
#include <cstring>

#include "hex.h"
#include "ledger/unicode_space.h"
#include "utf8.h"

namespace morvo {

namespace {

constexpr std::size_t room_at(std::size_t line) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < line; ++i) at += KeyLines::ROOM[i];
    return at;
}

}  // namespace

KeyLines::KeyLines() : text_(room_at(ROOM.size())) {}

std::optional<std::size_t> KeyLines::take(std::string_view bytes) {
    if (done_) {
        const std::size_t whole = complete_utf8_prefix(bytes);
        if (!is_valid_utf8(bytes.substr(0, whole))) return std::nullopt;
        return whole;
    }
    const std::string shape = hex_digits_hidden(bytes);
    const std::size_t whole = complete_utf8_prefix(shape);
    const std::string_view checked = std::string_view(shape).substr(0, whole);
    if (!is_valid_utf8(checked)) return std::nullopt;
    gather(checked, bytes);
    return whole;
}

void KeyLines::end() {
    if (!done_) end_line();
}

// Walks the shape of the bytes (valid UTF-8, whole characters), copying the bytes
// of the line being read into its room, until the lines can no longer change.
void KeyLines::gather(std::string_view shape, std::string_view bytes) {
    std::size_t i = 0;
    while (i < shape.size() && !done_) {
        Line& line = lines_[count_];
        const auto c = static_cast<unsigned char>(shape[i]);
        if (c == '0') {  // a run of hex digits
            std::size_t j = i + 1;
            while (j < shape.size() && shape[j] == '0') ++j;
            commit_space();
            started_ = true;
            keep(bytes, i, j - i);
            line.length += j - i;
            i = j;
        } else if (c == '\n') {
            end_line();
            ++i;
        } else if (const std::size_t w = unicode_space_at(shape, i)) {
            if (started_) {
                if (space_ == 0) space_first_ = c;
                keep(bytes, i, w);
                space_ += w;
            }
            i += w;
        } else {
            commit_space();
            started_ = true;
            if (!line.non_hex) {
                line.non_hex = c;
                line.non_hex_at = line.length;
            }
            keep(bytes, i, 1);
            ++line.length;
            ++i;
        }
        // A first line longer than "v3" is not the marker, whatever else it holds.
        if (count_ == 0 && line.length > ROOM[0]) end_line();
    }
}

// White space followed by more of the line belongs to the line.
void KeyLines::commit_space() {
    if (space_ == 0) return;
    Line& line = lines_[count_];
    if (!line.non_hex) {
        line.non_hex = space_first_;
        line.non_hex_at = line.length;
    }
    line.length += space_;
    space_ = 0;
}

// Copies n bytes from bytes[from] to the end of the line being read, as far as
// its room goes.
void KeyLines::keep(std::string_view bytes, std::size_t from, std::size_t n) {
    const std::size_t at = lines_[count_].length + space_;
    if (at >= ROOM[count_]) return;
    std::memcpy(text_.span().data() + room_at(count_) + at, bytes.data() + from, std::min(n, ROOM[count_] - at));
}

void KeyLines::end_line() {
    if (started_) {
        Line& line = lines_[count_];
        if (line.length <= ROOM[count_])
            line.kept = {reinterpret_cast<const char*>(text_.data()) + room_at(count_), line.length};
        ++count_;
        done_ = count_ == ROOM.size() || (count_ == 1 && line.kept != "v3");
    }
    started_ = false;
    space_ = 0;
}

}  // namespace morvo
