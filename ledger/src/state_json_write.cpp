// The state document writer: the two-space indented layout, written in one pass
// into a buffer sized from an upper bound of the document's length.
#include <array>
#include <charconv>
#include <cstring>

#include "json/simd.h"
#include "ledger/state_json.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace morvo {
namespace {

// The deepest indentation the layout reaches is 12 (a bytes32 entry inside a
// transfer or seed signature inside a block); one 16-byte store covers its line start.
constexpr char LINE_START[] = "\n                                ";  // "\n" and 32 spaces

// "d,", "dd," or "ddd," for each byte value, with its length: one store per
// bytes32 entry.
struct ByteLines {
    std::array<std::array<char, 4>, 256> text{};
    std::array<std::uint8_t, 256> length{};
};
constexpr ByteLines BYTE_LINES = [] {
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

// Upper bounds of the written length; indent is that of the line where the value starts.
constexpr std::size_t key_line(std::size_t indent) { return 2 + indent + 20; }  // ",\n", spaces, "\"key\": "
constexpr std::size_t bytes32_bound(std::size_t indent) { return 1 + 32 * (1 + indent + 2 + 4) + 1 + indent + 1; }
constexpr std::size_t U64_BOUND = 20;
std::size_t hex_bound(const Bytes& b) { return 2 * b.size() + 2; }
std::size_t string_bound(std::string_view s) { return 6 * s.size() + 2; }
constexpr std::size_t close_bound(std::size_t indent) { return 2 + indent + 1; }

std::size_t bound(const TextMap& m, std::size_t indent) {
    std::size_t n = 1 + close_bound(indent);
    for (const auto& [k, v] : m) n += 2 + indent + 2 + string_bound(k) + 2 + U64_BOUND;
    return n;
}
std::size_t bound(const PodpisZiarna& p, std::size_t indent) {
    const std::size_t f = indent + 2;
    return 1 + 5 * key_line(f) + 2 * bytes32_bound(f) + hex_bound(p.pq_pub) + hex_bound(p.ed_podpis) +
           hex_bound(p.pq_podpis) + close_bound(indent);
}
std::size_t bound(const Przelew& p, std::size_t indent) {
    const std::size_t f = indent + 2;
    return 1 + 8 * key_line(f) + 3 * bytes32_bound(f) + 2 * U64_BOUND + hex_bound(p.pq_pub) +
           hex_bound(p.ed_podpis) + hex_bound(p.pq_podpis) + close_bound(indent);
}
std::size_t bound(const Ziarno&, std::size_t indent) {
    const std::size_t f = indent + 2;
    return 1 + 7 * key_line(f) + 2 * bytes32_bound(f) + 3 * U64_BOUND + 2 * 5 + close_bound(indent);
}
std::size_t bound(const Blok& b, std::size_t indent);
template <class R>
std::size_t bound(const std::vector<R>& v, std::size_t indent) {
    std::size_t n = 1 + close_bound(indent);
    for (const R& r : v) n += 2 + indent + 2 + bound(r, indent + 2);
    return n;
}
std::size_t bound(const Blok& b, std::size_t indent) {
    const std::size_t f = indent + 2;
    const std::size_t slots = 1 + 8 * (2 + f + 2 + bytes32_bound(f + 2)) + close_bound(f);
    return 1 + 14 * key_line(f) + 3 * bytes32_bound(f) + 2 * 3 + 7 * U64_BOUND + bound(b.podpisy, f) + slots +
           bound(b.przelewy, f) + close_bound(indent);
}
std::size_t bound(const Stan& s) {
    return 1 + 7 * key_line(2) + bound(s.bloki, 2) + bound(s.ziarna, 2) + bound(s.salda, 2) + bound(s.udziały, 2) +
           2 * U64_BOUND + bound(s.oczekujace, 2) + close_bound(0);
}

class Writer {
public:
    explicit Writer(char* out) : p_(out) {}
    char* end() const { return p_; }

    void put(char c) { *p_++ = c; }
    void put(std::string_view s) {
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    void line(int indent) { put(std::string_view(LINE_START, 1 + indent)); }

    // The key of a record field at `indent`, the first one without a comma.
    void field(std::string_view quoted_key, int indent, bool first = false) {
        if (!first) put(',');
        line(indent);
        put(quoted_key);
    }

    void value(std::uint64_t v) { p_ = std::to_chars(p_, p_ + U64_BOUND, v).ptr; }
    void value(std::uint8_t v) { value(static_cast<std::uint64_t>(v)); }
    void value(bool v) { put(v ? std::string_view("true") : std::string_view("false")); }

    void value(const Bytes& b) {
        put('"');
        json::hex_encode(b.data(), b.size(), p_);
        p_ += 2 * b.size();
        put('"');
    }

    // indent: that of the line holding the array's "["; entries go two deeper.
    // Each entry is one 16-byte store of the line start and one 4-byte store of
    // the digits and comma; the comma after the last entry is then taken back.
    void value(const Bytes32& b, int indent) {
        const int inner = indent + 2;
        put('[');
        for (std::uint8_t v : b) {
            std::memcpy(p_, LINE_START, 16);
            std::memcpy(p_ + 1 + inner, BYTE_LINES.text[v].data(), 4);
            p_ += 1 + inner + BYTE_LINES.length[v];
        }
        --p_;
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

    void string(std::string_view s) {
        static constexpr char digits[] = "0123456789abcdef";
        put('"');
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') {
                put('\\');
                put(static_cast<char>(c));
            } else if (c < 0x20) {
                put('\\');
                switch (c) {
                    case '\b': put('b'); break;
                    case '\t': put('t'); break;
                    case '\n': put('n'); break;
                    case '\f': put('f'); break;
                    case '\r': put('r'); break;
                    default:
                        put("u00");
                        put(digits[c >> 4]);
                        put(digits[c & 15]);
                }
            } else {
                put(static_cast<char>(c));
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
            value(v);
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

    void record(const PodpisZiarna& p, int indent) {
        const int f = indent + 2;
        put('{');
        field("\"ziarno\": ", f, true), value(p.ziarno, f);
        field("\"ed_pub\": ", f), value(p.ed_pub, f);
        field("\"pq_pub\": ", f), value(p.pq_pub);
        field("\"ed_podpis\": ", f), value(p.ed_podpis);
        field("\"pq_podpis\": ", f), value(p.pq_podpis);
        line(indent);
        put('}');
    }

    void record(const Przelew& p, int indent) {
        const int f = indent + 2;
        put('{');
        field("\"nadawca\": ", f, true), value(p.nadawca, f);
        field("\"odbiorca\": ", f), value(p.odbiorca, f);
        field("\"kwota\": ", f), value(p.kwota);
        field("\"numer\": ", f), value(p.numer);
        field("\"ed_pub\": ", f), value(p.ed_pub, f);
        field("\"pq_pub\": ", f), value(p.pq_pub);
        field("\"ed_podpis\": ", f), value(p.ed_podpis);
        field("\"pq_podpis\": ", f), value(p.pq_podpis);
        line(indent);
        put('}');
    }

    void record(const Ziarno& z, int indent) {
        const int f = indent + 2;
        put('{');
        field("\"id\": ", f, true), value(z.id, f);
        field("\"właściciel\": ", f), value(z.właściciel, f);
        field("\"kwota\": ", f), value(z.kwota);
        field("\"start\": ", f), value(z.start);
        field("\"powrót\": ", f), value(z.powrót);
        field("\"spalone\": ", f), value(z.spalone);
        field("\"oddane\": ", f), value(z.oddane);
        line(indent);
        put('}');
    }

    void record(const Blok& b, int indent) {
        const int f = indent + 2;
        put('{');
        field("\"wersja\": ", f, true), value(b.wersja);
        field("\"wysokość\": ", f), value(b.wysokość);
        field("\"poprzedni\": ", f), value(b.poprzedni, f);
        field("\"czas\": ", f), value(b.czas);
        field("\"cel\": ", f), value(b.cel, f);
        field("\"nonce\": ", f), value(b.nonce);
        field("\"algorytm\": ", f), value(b.algorytm);
        field("\"znalazca\": ", f), value(b.znalazca, f);
        field("\"premia\": ", f), value(b.premia);
        field("\"okno\": ", f), value(b.okno);
        field("\"ziarno_kwota\": ", f), value(b.ziarno_kwota);
        field("\"podpisy\": ", f), value(b.podpisy, f);
        field("\"sloty\": ", f), value(b.sloty, f);
        field("\"przelewy\": ", f), value(b.przelewy, f);
        line(indent);
        put('}');
    }

    void record(const Stan& s) {
        put('{');
        field("\"bloki\": ", 2, true), value(s.bloki, 2);
        field("\"ziarna\": ", 2), value(s.ziarna, 2);
        field("\"salda\": ", 2), value(s.salda, 2);
        field("\"okno_pula\": ", 2), value(s.okno_pula);
        field("\"udziały\": ", 2), value(s.udziały, 2);
        field("\"okno_od\": ", 2), value(s.okno_od);
        field("\"oczekujace\": ", 2), value(s.oczekujace, 2);
        line(0);
        put('}');
    }

private:
    char* p_;
};

static_assert(sizeof(LINE_START) > 16, "a bytes32 entry line start is one 16-byte store");

// Large documents are written into fresh memory; on Linux ask for huge pages so
// that filling it takes a few hundred page faults instead of one per 4 KiB.
void prefer_huge_pages([[maybe_unused]] char* p, [[maybe_unused]] std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t huge = std::size_t{2} << 20;
    if (n < 4 * huge) return;
    const auto first = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(huge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace

std::string state_to_json(const Stan& stan) {
    // 16 bytes of slack: a bytes32 entry stores 16 bytes ahead of where it ends.
    const std::size_t capacity = bound(stan) + 16;
    std::string out;
    auto write = [&](char* buf, std::size_t) {
        prefer_huge_pages(buf, capacity);
        Writer w(buf);
        w.record(stan);
        return static_cast<std::size_t>(w.end() - buf);
    };
#if defined(__cpp_lib_string_resize_and_overwrite)
    out.resize_and_overwrite(capacity, write);
#else
    out.resize(capacity);
    out.resize(write(out.data(), capacity));
#endif
    return out;
}

}  // namespace morvo
