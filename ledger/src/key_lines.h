// The first three non-blank lines of the key file, gathered from its bytes piece
// by piece as they are read. Secret: the digits of the seed and ML-DSA lines. The
// lines are kept in secret memory, each in a buffer as long as the line the key
// needs there; a longer line is only measured. Nothing after the third line is
// kept: it is only checked to be UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ledger/wiped.h"

namespace morvo {

// The key file is read in pieces of this many bytes, in secret memory.
inline constexpr std::size_t KEY_FILE_PIECE_BYTES = std::size_t{16} << 10;

class KeyLines {
public:
    // The longest each line is kept: "v3", the seed's 64 digits, the ML-DSA key's 8064.
    static constexpr std::array<std::size_t, 3> ROOM = {2, 64, 8064};

    // One line, split at LF and trimmed of White_Space.
    struct Line {
        std::size_t length = 0;  // in bytes
        // The first byte that is not a hex digit and where it stands; nothing when
        // every byte is one.
        std::optional<unsigned char> non_hex;
        std::size_t non_hex_at = 0;
        std::string_view kept;  // the line when it fits its room, else empty
    };

    KeyLines();
    // The kept lines point into the rooms.
    KeyLines(const KeyLines&) = delete;
    KeyLines& operator=(const KeyLines&) = delete;

    // Takes the next bytes of the file and gives how many it took: all of them but
    // a character that the last ones begin and do not finish, which the caller
    // passes again at the front of the bytes that follow. Nothing when the bytes
    // are not UTF-8. Once the first line is known not to be "v3", or the third line
    // has ended, the bytes are only checked.
    [[nodiscard]] std::optional<std::size_t> take(std::string_view bytes);
    // Ends the last line at the end of the file.
    void end();

    // The lines found, blank ones not counted: at most three.
    [[nodiscard]] std::size_t count() const noexcept { return count_; }
    [[nodiscard]] const Line& line(std::size_t i) const noexcept { return lines_[i]; }

private:
    void gather(std::string_view shape, std::string_view bytes);
    void commit_space();
    void keep(std::string_view bytes, std::size_t from, std::size_t n);
    void end_line();

    WipedBytes text_;  // the three lines' rooms, one after the other
    std::array<Line, 3> lines_{};
    std::size_t count_ = 0;
    bool done_ = false;  // the lines can no longer change: the rest is only checked
    // The line being read: whether a byte other than white space has come, the
    // white space since the last such byte (dropped if the line ends there), and
    // the first byte of that white space.
    bool started_ = false;
    std::size_t space_ = 0;
    unsigned char space_first_ = 0;
};

}  // namespace morvo
