// The state document's writer: the two-space indented layout of every record,
// taken from the record's field table (records.h). It writes through a sink
// that hands out room as it goes, so the document needs no bound of its length
// and nothing is written past the room given: each step asks for the room it
// fills before it writes.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "hex.h"
#include "ledger/records.h"

namespace morvo::json {

// The most room the writer asks for at once: longer values go in pieces.
inline constexpr std::size_t MAX_ROOM = 4096;

// Where the writer's bytes go.
class Sink {
public:
    virtual ~Sink() = default;
    // Takes the bytes written into the last room given, up to `end` (nullptr
    // before the first room), and gives room for at least n bytes, n being at
    // most MAX_ROOM: its first byte and the byte past its end.
    virtual std::pair<char*, char*> next_room(char* end, std::size_t n) = 0;
};

// "d,", "dd," or "ddd," for each byte value, with its length.
struct ByteLines {
    std::array<std::array<char, 4>, 256> text{};
    std::array<std::uint8_t, 256> length{};
};
inline constexpr ByteLines BYTE_LINES = [] {
    ByteLines t;
    for (unsigned v = 0; v < 256; ++v) {
        char digits[3];
        int n = 0;
        if (v >= 100) digits[n++] = static_cast<char>('0' + v / 100);
        if (v >= 10) digits[n++] = static_cast<char>('0' + v / 10 % 10);
        digits[n++] = static_cast<char>('0' + v % 10);
        for (int i = 0; i < n; ++i) t.text[v][i] = digits[i];
        t.text[v][n] = ',';
        t.length[v] = static_cast<std::uint8_t>(n + 1);
    }
    return t;
}();

class Writer {
public:
    explicit Writer(Sink& sink) : sink_(sink) {}

    // The whole document: the state object, with no line break after its "}".
    void document(const Stan& stan) {
        state_begin();
        for (const Blok& b : stan.bloki) state_block(b);
        state_end(stan);
    }

    // The same document in three steps, for blocks that are written as they come
    // instead of from one list: the state object up to its block list, each
    // block, then the rest of the state (its own blocks left out) and the end.
    void state_begin() {
        put('{');
        bool first = true;
        member_key(std::get<0>(RecordFields<Stan>::fields).key, 2, first);
        put('[');
        blocks_ = 0;
    }
    void state_block(const Blok& b) {
        if (blocks_++ != 0) put(',');
        line(4);
        record(b, 4);
    }
    void state_end(const Stan& stan) {
        if (blocks_ != 0) line(2);
        put(']');
        bool first = false;
        std::apply([&](const auto& blocks, const auto&... rest) {
            static_assert(std::is_same_v<std::remove_cvref_t<decltype(stan.*blocks.member)>, std::vector<Blok>>,
                          "the block list is the state's first field");
            (member(rest.key, stan.*rest.member, 2, first), ...);
        }, RecordFields<Stan>::fields);
        line(0);
        put('}');
        finish();
    }

    // Hands the sink the bytes written since its last room.
    void finish() { sink_.next_room(p_, 0); }

    template <class R>
    void record(const R& r, int indent) {
        put('{');
        bool first = true;
        std::apply([&](const auto&... field) { (member(field.key, r.*field.member, indent + 2, first), ...); },
                   RecordFields<R>::fields);
        line(indent);
        put('}');
    }

private:
    static constexpr char LINE_START[] = "\n                                ";  // "\n" and 32 spaces

    void need(std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) < n) std::tie(p_, end_) = sink_.next_room(p_, n);
    }
    void put(char c) {
        need(1);
        *p_++ = c;
    }
    void put(std::string_view s) {
        while (!s.empty()) {
            const std::size_t n = std::min(s.size(), MAX_ROOM);
            need(n);
            std::memcpy(p_, s.data(), n);
            p_ += n;
            s.remove_prefix(n);
        }
    }
    // A line break and `indent` spaces.
    void line(int indent) {
        const std::size_t n = 1 + static_cast<std::size_t>(indent);
        if (n <= sizeof LINE_START - 1) {
            need(n);
            std::memcpy(p_, LINE_START, n);
            p_ += n;
            return;
        }
        put('\n');
        for (std::size_t left = n - 1; left != 0;) {
            const std::size_t k = std::min(left, sizeof LINE_START - 2);
            put(std::string_view(LINE_START + 1, k));
            left -= k;
        }
    }

    // A field's key at `indent` and its value; a comma before every field but the first.
    template <class T>
    void member(std::string_view key, const T& v, int indent, bool& first) {
        member_key(key, indent, first);
        value(v, indent);
    }
    void member_key(std::string_view key, int indent, bool& first) {
        if (!first) put(',');
        first = false;
        line(indent);
        need(key.size() + 4);
        *p_++ = '"';
        std::memcpy(p_, key.data(), key.size());
        p_ += key.size();
        std::memcpy(p_, "\": ", 3);
        p_ += 3;
    }

    void value(std::uint64_t v, int) {
        need(20);
        p_ = std::to_chars(p_, p_ + 20, v).ptr;
    }
    void value(std::uint8_t v, int indent) { value(static_cast<std::uint64_t>(v), indent); }
    void value(bool v, int) { put(v ? std::string_view("true") : std::string_view("false")); }

    void value(const Bytes& b, int) {
        put('"');
        for (std::size_t at = 0; at < b.size();) {
            const std::size_t n = std::min(b.size() - at, MAX_ROOM / 2);
            need(2 * n);
            hex_encode(b.data() + at, n, p_);
            p_ += 2 * n;
            at += n;
        }
        put('"');
    }

    // One line per byte, two deeper than the line holding the "[". Where the
    // line start fits one 16-byte store, each entry is that store and one 4-byte
    // store of its digits and comma, in room asked for the whole array; the
    // comma after the last entry is then taken back.
    void value(const Bytes32& b, int indent) {
        const std::size_t inner = static_cast<std::size_t>(indent) + 2;
        put('[');
        if (1 + inner <= 16) {
            need(32 * std::max<std::size_t>(16, 1 + inner + 4));
            for (const std::uint8_t v : b) {
                std::memcpy(p_, LINE_START, 16);
                std::memcpy(p_ + 1 + inner, BYTE_LINES.text[v].data(), 4);
                p_ += 1 + inner + BYTE_LINES.length[v];
            }
            --p_;
        } else {
            for (std::size_t i = 0; i < b.size(); ++i) {
                if (i) put(',');
                line(static_cast<int>(inner));
                value(static_cast<std::uint64_t>(b[i]), 0);
            }
        }
        line(indent);
        put(']');
    }

    void value(const std::array<Bytes32, 8>& slots, int indent) {
        put('[');
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (i) put(',');
            line(indent + 2);
            value(slots[i], indent + 2);
        }
        line(indent);
        put(']');
    }

    // A JSON string: quotes and backslashes escaped, control characters by name
    // or as \u00XX, everything else as it is.
    void string(std::string_view s) {
        static constexpr char digits[] = "0123456789abcdef";
        put('"');
        for (const unsigned char c : s) {
            need(6);
            if (c == '"' || c == '\\') {
                *p_++ = '\\';
                *p_++ = static_cast<char>(c);
            } else if (c < 0x20) {
                *p_++ = '\\';
                switch (c) {
                    case '\b': *p_++ = 'b'; break;
                    case '\t': *p_++ = 't'; break;
                    case '\n': *p_++ = 'n'; break;
                    case '\f': *p_++ = 'f'; break;
                    case '\r': *p_++ = 'r'; break;
                    default:
                        *p_++ = 'u';
                        *p_++ = '0';
                        *p_++ = '0';
                        *p_++ = digits[c >> 4];
                        *p_++ = digits[c & 15];
                }
            } else {
                *p_++ = static_cast<char>(c);
            }
        }
        put('"');
    }

    void value(const TextMap& m, int indent) {
        if (m.empty()) {
            put("{}");
            return;
        }
        put('{');
        bool first = true;
        for (const auto& [k, v] : m) {
            if (!first) put(',');
            first = false;
            line(indent + 2);
            string(k);
            put(": ");
            value(v, 0);
        }
        line(indent);
        put('}');
    }

    template <class R>
    void value(const std::vector<R>& list, int indent) {
        if (list.empty()) {
            put("[]");
            return;
        }
        put('[');
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) put(',');
            line(indent + 2);
            record(list[i], indent + 2);
        }
        line(indent);
        put(']');
    }

    Sink& sink_;
    char* p_ = nullptr;
    char* end_ = nullptr;
    std::size_t blocks_ = 0;
};

}  // namespace morvo::json
