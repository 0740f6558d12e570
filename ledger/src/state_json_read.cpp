// The state document reader: one pass over the bytes that fills the records
// directly, with no document tree. An error text names what was wrong (a syntax
// fault, a wrong type or value, a missing or repeated field) and ends with the
// line and the 1-based byte column where the reader stopped.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <tuple>
#include <type_traits>

#include "hex.h"
#include "json/bytes32.h"
#include "json/simd.h"
#include "ledger/state_json.h"
#include "state_json_stream.h"

namespace morvo {
namespace {

using json::is_digit;
using json::is_ws;

constexpr int MAX_DEPTH = 128;

// The text of a number as written, and what kind of number it is.
struct NumberToken {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool negative = false;
    bool fraction_or_exponent = false;
    std::string_view text() const { return {begin, static_cast<std::size_t>(end - begin)}; }
    const char* last() const { return end - 1; }
};

// A string read from the document: `text` views the input when the string has
// no escapes, the reader's scratch buffer otherwise.
struct StringToken {
    std::string_view text;
    const char* close = nullptr;  // the closing quote
};

// A string quoted for an error text: quotes and backslashes escaped, \n \r \t
// \0 by name, other control bytes as \u{XX}.
std::string debug_quoted(std::string_view s) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u{";
                    if (c >= 16) out += digits[c >> 4];
                    out += digits[c & 15];
                    out += '}';
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

// Length of the well-formed UTF-8 sequence at q (q[0] >= 0x80): 0 if malformed,
// -1 if the input ends inside it.
int utf8_length(const unsigned char* q, const unsigned char* end) {
    const unsigned c = q[0];
    int n;
    unsigned lo = 0x80, hi = 0xbf;
    if (c < 0xc2) return 0;
    if (c < 0xe0) {
        n = 2;
    } else if (c < 0xf0) {
        n = 3;
        if (c == 0xe0) lo = 0xa0;
        if (c == 0xed) hi = 0x9f;  // no UTF-16 surrogates
    } else if (c < 0xf5) {
        n = 4;
        if (c == 0xf0) lo = 0x90;
        if (c == 0xf4) hi = 0x8f;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < n; ++i) {
        if (q + i >= end) return -1;
        const unsigned b = q[i];
        if (b < lo || b > hi) return 0;
        lo = 0x80;
        hi = 0xbf;
    }
    return n;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// Whether a number with a fraction or exponent is beyond the double range.
// from_chars reports overflow and underflow alike, so the decimal magnitude
// tells them apart: underflow is not an error (the value is just tiny).
bool beyond_double_range(const NumberToken& t) {
    double d;
    const char* b = t.begin + (t.negative ? 1 : 0);
    auto [ptr, ec] = std::from_chars(b, t.end, d);
    (void)ptr;
    if (ec != std::errc::result_out_of_range) return std::isinf(d);
    // Magnitude: digits before the point, or minus the zeros after it.
    const char* q = b;
    long long magnitude = 0;
    if (*q != '0') {
        while (q < t.end && is_digit(*q)) ++q, ++magnitude;
    } else {
        ++q;
        if (q < t.end && *q == '.') {
            ++q;
            while (q < t.end && *q == '0') ++q, --magnitude;
        }
    }
    while (q < t.end && *q != 'e' && *q != 'E') ++q;
    long long exponent = 0;
    if (q < t.end) {
        ++q;
        bool minus = *q == '-';
        if (*q == '+' || *q == '-') ++q;
        for (; q < t.end; ++q) exponent = std::min<long long>(exponent * 10 + (*q - '0'), 1'000'000'000'000LL);
        if (minus) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

// What the reader takes from a record's field table: the keys in order, and
// reading field i into its member.
template <class R>
struct FieldReader {
    static constexpr std::size_t count = std::tuple_size_v<decltype(RecordFields<R>::fields)>;
    static constexpr auto keys =
        std::apply([](const auto&... f) { return std::array<std::string_view, count>{f.key...}; },
                   RecordFields<R>::fields);
    static_assert(count <= 32, "a record's fields are tracked in 32 bits");

    template <class Reader>
    static bool read(Reader& r, R& out, std::size_t i) {
        return std::apply(
            [&](const auto&... f) {
                std::size_t k = 0;
                bool ok = false;
                static_cast<void>(((k++ == i && (ok = r.read(out.*f.member), true)) || ...));
                return ok;
            },
            RecordFields<R>::fields);
    }
    // Empties the last field, for a record read over an earlier one that had it
    // when the document leaves it out.
    static void clear_last(R& out) { out.*std::get<count - 1>(RecordFields<R>::fields).member = {}; }
    static std::string type() { return "struct " + std::string(RecordFields<R>::name); }
    static std::string length() { return type() + " with " + std::to_string(count) + " elements"; }
};

class Reader {
public:
    // `in` is the whole document, or the first piece of what `stream` hands out.
    explicit Reader(std::string_view in, DocumentStream* stream = nullptr)
        : begin_(in.data()),
          p_(in.data()),
          end_(in.data() + in.size()),
          total_(stream != nullptr ? stream->size_hint() : in.size()),
          stream_(stream) {}

    void keep_blocks(BlocksKept kept) { kept_ = kept; }
    // Hands each block of the chain from number `delivered` on to each_block,
    // counting them in `delivered`.
    void hand_out_blocks(const EachBlock& each_block, std::size_t& delivered) {
        each_block_ = each_block ? &each_block : nullptr;
        delivered_ = &delivered;
    }
    void handed_out(const Blok& block, std::size_t i) {
        if (each_block_ != nullptr && i >= *delivered_) {
            (*each_block_)(block);
            ++*delivered_;
        }
    }
    template <class R>
    void handed_out(const R&, std::size_t) {}
    // Whether the reader stopped at the end of a piece that was not the end of
    // the document: an entry longer than the piece left in hand.
    bool ran_out() const { return ran_out_; }

    // Before an entry: when less than this is left in hand, the stream slides.
    // No pointer into the piece outlives the entry it was taken from, so the
    // bytes before the entry can go.
    static constexpr std::size_t LOW_WATER = STREAM_REFILL_MARK;
    void slide_if_low() {
        if (stream_ == nullptr || stream_->finished() || static_cast<std::size_t>(end_ - p_) >= LOW_WATER) return;
        slide();
    }
    void slide() {
        const std::string_view piece = stream_->slide(p_);
        dropped_ += static_cast<std::size_t>(p_ - begin_);
        begin_ = p_ = piece.data();
        end_ = piece.data() + piece.size();
    }
    // At the piece's end inside a token that starts at `from`: the token moves
    // to the front of a refilled piece and p_ to its start. False when the
    // document ends here or the token already starts the piece.
    bool slide_token(const char* from) {
        if (stream_ == nullptr || stream_->finished() || from == begin_) return false;
        p_ = from;
        slide();
        return true;
    }
    // Offset of q from the start of the document.
    std::size_t offset(const char* q) const { return dropped_ + static_cast<std::size_t>(q - begin_); }

    std::string error;

    // ---- positions and errors -------------------------------------------------

    // Line and column after `consumed` bytes of the piece: the column is the
    // 1-based byte column of the last byte read, 0 right after a line feed.
    bool fail_after(std::size_t consumed, std::string_view message) {
        consumed = std::min<std::size_t>(consumed, end_ - begin_);
        const Result<LinesBefore> before = dropped_ != 0 ? stream_->lines_before(dropped_) : LinesBefore{};
        if (!before) {
            error = before.error();
            return false;
        }
        std::size_t line = 1 + before->line_feeds, line_start = before->line_start;
        for (std::size_t i = 0; i < consumed; ++i) {
            if (begin_[i] == '\n') {
                ++line;
                line_start = dropped_ + i + 1;
            }
        }
        error.assign(message);
        error += " at line " + std::to_string(line) + " column " + std::to_string(dropped_ + consumed - line_start);
        return false;
    }
    // An error found at the byte q.
    bool fail_at(const char* q, std::string_view message) { return fail_after(q - begin_ + 1, message); }
    // An error found at the end of the input.
    bool fail_eof(std::string_view message) {
        ran_out_ = stream_ != nullptr && !stream_->finished();
        return fail_after(end_ - begin_, message);
    }

    bool invalid_type(const char* at, std::string_view found, std::string_view expected) {
        return fail_at(at, "invalid type: " + std::string(found) + ", expected " + std::string(expected));
    }
    bool invalid_value(const NumberToken& t, std::string_view expected) {
        return fail_at(t.last(), "invalid value: integer `" + std::string(t.text()) + "`, expected " +
                                     std::string(expected));
    }

    // ---- tokens ------------------------------------------------------------------

    // Skips white space; false at the end of the input. White space up to the
    // piece's end is let go, so a long run of it never makes a piece grow.
    bool more() {
        p_ = json::skip_ws(p_, end_);
        while (p_ == end_ && slide_token(p_)) p_ = json::skip_ws(p_, end_);
        return p_ < end_;
    }

    bool enter(const char* bracket) {
        if (++depth_ > MAX_DEPTH) return fail_at(bracket, "recursion limit exceeded");
        return true;
    }
    void leave() { --depth_; }

    // p_ at the first letter of `word`, which the caller has seen.
    bool ident(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size()) slide_token(p_);
        ++p_;
        for (std::size_t i = 1; i < word.size(); ++i, ++p_) {
            if (p_ == end_) return fail_eof("EOF while parsing a value");
            if (*p_ != word[i]) return fail_at(p_, "expected ident");
        }
        return true;
    }

    // p_ at '-' or a digit. Checks the number's syntax and moves past it. A
    // number that reaches the end of a piece may go on in the next one: it is
    // read again from the front of a refilled piece.
    bool scan_number(NumberToken& t) {
        for (;;) {
            const int scanned = scan_number_in_piece(t);
            if (scanned >= 0) return scanned == 1;
            if (!slide_token(p_)) return fail_eof("EOF while parsing a value");
        }
    }
    // 1 when read, 0 on an error, -1 when the number reaches the end of a piece
    // that is not the document's.
    int scan_number_in_piece(NumberToken& t) {
        const char* q = p_;
        t.begin = q;
        t.negative = *q == '-';
        t.fraction_or_exponent = false;
        const auto cut = [&] { return at_piece_end(end_) ? -1 : int{fail_eof("EOF while parsing a value")}; };
        if (t.negative && ++q == end_) return cut();
        if (*q == '0') {
            ++q;
            if (q < end_ && is_digit(*q)) return fail_at(q, "invalid number");
        } else if (is_digit(*q)) {
            while (q < end_ && is_digit(*q)) ++q;
        } else {
            return fail_at(q, "invalid number");
        }
        if (q < end_ && *q == '.') {
            t.fraction_or_exponent = true;
            if (++q == end_) return cut();
            if (!is_digit(*q)) return fail_at(q, "invalid number");
            while (q < end_ && is_digit(*q)) ++q;
        }
        if (q < end_ && (*q == 'e' || *q == 'E')) {
            t.fraction_or_exponent = true;
            if (++q == end_) return cut();
            if (*q == '+' || *q == '-') {
                if (++q == end_) return cut();
            }
            if (!is_digit(*q)) return fail_at(q, "invalid number");
            while (q < end_ && is_digit(*q)) ++q;
        }
        if (at_piece_end(q)) return -1;
        t.end = p_ = q;
        return 1;
    }

    bool at_piece_end(const char* q) const { return q == end_ && stream_ != nullptr && !stream_->finished(); }

    // A number with a fraction or exponent where something else was expected.
    bool floating_point(const NumberToken& t, std::string_view expected) {
        if (beyond_double_range(t)) return fail_at(t.last(), "number out of range");
        return invalid_type(t.last(), "floating point `" + std::string(t.text()) + "`", expected);
    }

    // p_ at the opening quote. Checks the string, decodes its escapes and moves
    // past the closing quote.
    bool read_string(StringToken& s) {
        const char* start = ++p_;
        const char* q = start;
        for (;;) {
            q = json::find_string_special(q, end_);
            // A string that goes on past the piece is gathered in the scratch
            // buffer, so that no string makes the piece grow.
            if (at_piece_end(q)) break;
            if (q == end_) return fail_eof("EOF while parsing a string");
            const unsigned char c = static_cast<unsigned char>(*q);
            if (c == '"') {
                s.text = {start, static_cast<std::size_t>(q - start)};
                s.close = q;
                p_ = q + 1;
                return true;
            }
            if (c == '\\') break;
            if (c < 0x20) return fail_at(q, "control character (\\u0000-\\u001F) found while parsing a string");
            if (end_ - q < 4 && at_piece_end(end_)) break;
            if (!utf8(q)) return false;
        }
        // Escapes, or the piece's end: the rest goes to the scratch buffer.
        scratch_.assign(start, q);
        for (;;) {
            // An escape or a UTF-8 sequence is at most 12 bytes: one never
            // straddles the piece's end.
            if (end_ - q < 12 && slide_token(q)) q = p_;
            if (q == end_) return fail_eof("EOF while parsing a string");
            const unsigned char c = static_cast<unsigned char>(*q);
            if (c == '"') break;
            if (c == '\\') {
                if (!escape(q)) return false;
            } else if (c < 0x20) {
                return fail_at(q, "control character (\\u0000-\\u001F) found while parsing a string");
            } else if (c >= 0x80) {
                const char* from = q;
                if (!utf8(q)) return false;
                scratch_.append(from, q);
            } else {
                scratch_ += static_cast<char>(c);
                ++q;
            }
        }
        s.text = scratch_;
        s.close = q;
        p_ = q + 1;
        return true;
    }

    // q at a byte >= 0x80 inside a string: checks one UTF-8 sequence and moves past it.
    bool utf8(const char*& q) {
        const int n = utf8_length(reinterpret_cast<const unsigned char*>(q), reinterpret_cast<const unsigned char*>(end_));
        if (n < 0) return fail_eof("EOF while parsing a string");
        if (n == 0) return fail_at(q, "invalid unicode code point");
        q += n;
        return true;
    }

    // Four hex digits of a \u escape at q.
    bool hex4(const char*& q, std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i, ++q) {
            if (q == end_) return fail_eof("EOF while parsing a string");
            const int d = hex_digit_value(static_cast<unsigned char>(*q));
            if (d < 0) return fail_at(q, "invalid escape");
            v = v << 4 | static_cast<std::uint32_t>(d);
        }
        return true;
    }

    // q at a backslash: appends the escaped character to the scratch buffer.
    bool escape(const char*& q) {
        if (++q == end_) return fail_eof("EOF while parsing a string");
        const char c = *q++;
        switch (c) {
            case '"': scratch_ += '"'; return true;
            case '\\': scratch_ += '\\'; return true;
            case '/': scratch_ += '/'; return true;
            case 'b': scratch_ += '\b'; return true;
            case 'f': scratch_ += '\f'; return true;
            case 'n': scratch_ += '\n'; return true;
            case 'r': scratch_ += '\r'; return true;
            case 't': scratch_ += '\t'; return true;
            case 'u': break;
            default: return fail_at(q - 1, "invalid escape");
        }
        std::uint32_t cp;
        if (!hex4(q, cp)) return false;
        if (cp >= 0xdc00 && cp <= 0xdfff) return fail_at(q - 1, "lone trailing surrogate in hex escape");
        if (cp >= 0xd800 && cp <= 0xdbff) {
            // A leading surrogate must be followed by an escaped trailing one.
            if (q == end_) return fail_eof("EOF while parsing a string");
            if (*q != '\\') return fail_at(q, "unexpected end of hex escape");
            if (++q == end_) return fail_eof("EOF while parsing a string");
            if (*q != 'u') return fail_at(q, "unexpected end of hex escape");
            ++q;
            std::uint32_t low;
            if (!hex4(q, low)) return false;
            if (low < 0xdc00 || low > 0xdfff) return fail_at(q - 1, "lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
        }
        append_utf8(scratch_, cp);
        return true;
    }

    // ---- wrong types -------------------------------------------------------------

    // p_ at a value that is not of the expected kind: reads it (its own syntax
    // errors come first) and names what was found. Scalars are reported at
    // their last byte, arrays and objects at their opening bracket.
    bool unexpected(std::string_view expected) {
        const char c = *p_;
        switch (c) {
            case 'n':
                if (!ident("null")) return false;
                return invalid_type(p_ - 1, "null", expected);
            case 't':
                if (!ident("true")) return false;
                return invalid_type(p_ - 1, "boolean `true`", expected);
            case 'f':
                if (!ident("false")) return false;
                return invalid_type(p_ - 1, "boolean `false`", expected);
            case '"': {
                StringToken s;
                if (!read_string(s)) return false;
                return invalid_type(s.close, "string " + debug_quoted(s.text), expected);
            }
            case '[': return invalid_type(p_, "sequence", expected);
            case '{': return invalid_type(p_, "map", expected);
            default: break;
        }
        if (c == '-' || is_digit(c)) {
            NumberToken t;
            if (!scan_number(t)) return false;
            if (t.fraction_or_exponent) return floating_point(t, expected);
            return invalid_type(t.last(), "integer `" + std::string(t.text()) + "`", expected);
        }
        return fail_at(p_, "expected value");
    }

    // ---- scalars -----------------------------------------------------------------

    bool value_start() {
        if (!more()) return fail_eof("EOF while parsing a value");
        return true;
    }

    // A u64 (max = 2^64-1) or u8 (max = 255) field.
    bool read_uint(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
        if (!value_start()) return false;
        const char c = *p_;
        if (c != '-' && !is_digit(c)) return unexpected(expected);
        NumberToken t;
        if (!scan_number(t)) return false;
        if (t.fraction_or_exponent) return floating_point(t, expected);
        if (t.negative) return invalid_value(t, expected);
        std::uint64_t v = 0;
        for (const char* q = t.begin; q < t.end; ++q) {
            if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, static_cast<unsigned>(*q - '0'), &v))
                return invalid_value(t, expected);
        }
        if (v > max) return invalid_value(t, expected);
        out = v;
        return true;
    }
    bool read(std::uint64_t& out) { return read_uint(out, UINT64_MAX, "u64"); }
    bool read(std::uint8_t& out) {
        std::uint64_t v = 0;
        if (!read_uint(v, 255, "u8")) return false;
        out = static_cast<std::uint8_t>(v);
        return true;
    }

    bool read(bool& out) {
        if (!value_start()) return false;
        if (*p_ == 't') {
            out = true;
            return ident("true");
        }
        if (*p_ == 'f') {
            out = false;
            return ident("false");
        }
        return unexpected("a boolean");
    }

    // A byte string: hex digits in either case.
    bool read(Bytes& out) {
        if (!value_start()) return false;
        if (*p_ != '"') return unexpected("a string");
        StringToken s;
        if (!read_string(s)) return false;
        if (s.text.size() % 2 != 0) return fail_at(s.close, "Odd number of digits");
        out.resize(s.text.size() / 2);
        if (!json::hex_decode(s.text.data(), out.size(), out.data())) {
            // The slow decoder names the first bad digit.
            if (auto r = decode_hex_into(s.text, out); !r) return fail_at(s.close, r.error());
        }
        return true;
    }

    // ---- arrays of fixed length ---------------------------------------------------

    // Before element i of an array: white space, then "]" (closed is set and p_
    // stays at it) or, after the first element, "," and the element's start.
    bool element(std::size_t i, bool& closed) {
        slide_if_low();
        if (!more()) return fail_eof("EOF while parsing a list");
        if (*p_ == ']') {
            closed = true;
            return true;
        }
        if (i > 0) {
            if (*p_ != ',') return fail_at(p_, "expected `,` or `]`");
            ++p_;
            if (!more()) return fail_eof("EOF while parsing a value");
            if (*p_ == ']') return fail_at(p_, "trailing comma");
        }
        return true;
    }

    // After the last element an array of fixed length holds: only "]" may follow.
    bool close_fixed() {
        if (!more()) return fail_eof("EOF while parsing a list");
        if (*p_ == ']') {
            ++p_;
            leave();
            return true;
        }
        if (*p_ != ',') return fail_at(p_, "expected `,` or `]`");
        ++p_;
        if (!more()) return fail_eof("EOF while parsing a value");
        if (*p_ == ']') return fail_at(p_, "trailing comma");
        return fail_at(p_, "trailing characters");
    }

    bool invalid_length(std::size_t n, std::string_view expected) {
        return fail_at(p_, "invalid length " + std::to_string(n) + ", expected " + std::string(expected));
    }

    // A bytes32 array in its usual shape, read at once; false with p_ unmoved
    // when the text departs from it.
    bool fast_bytes32(Bytes32& out) {
        const char* after = json::usual_bytes32(p_ + 1, end_, out.data());
        if (after == nullptr) return false;
        p_ = after;
        return true;
    }

    bool read(Bytes32& out) {
        if (!value_start()) return false;
        if (*p_ != '[') return unexpected("an array of length 32");
        if (!enter(p_)) return false;
        if (fast_bytes32(out)) {
            leave();
            return true;
        }
        ++p_;
        for (std::size_t i = 0; i < 32; ++i) {
            bool closed = false;
            if (!element(i, closed)) return false;
            if (closed) return invalid_length(i, "an array of length 32");
            if (!read(out[i])) return false;
        }
        return close_fixed();
    }

    bool read(std::array<Bytes32, 8>& out) {
        if (!value_start()) return false;
        if (*p_ != '[') return unexpected("an array of length 8");
        if (!enter(p_)) return false;
        ++p_;
        for (std::size_t i = 0; i < 8; ++i) {
            bool closed = false;
            if (!element(i, closed)) return false;
            if (closed) return invalid_length(i, "an array of length 8");
            if (!read(out[i])) return false;
        }
        return close_fixed();
    }

    // ---- objects, lists, maps, records ---------------------------------------------

    // p_ past "{". Calls on_key(key) for each key, with p_ after the key's
    // closing quote; on_key reads the colon and the value. Ends with p_ at "}".
    template <class OnKey>
    bool object_entries(OnKey&& on_key) {
        bool first = true;
        for (;;) {
            slide_if_low();
            if (!more()) return fail_eof("EOF while parsing an object");
            if (*p_ == '}') return true;
            if (!first) {
                if (*p_ != ',') return fail_at(p_, "expected `,` or `}`");
                ++p_;
                if (!more()) return fail_eof("EOF while parsing a value");
                if (*p_ == '}') return fail_at(p_, "trailing comma");
            }
            first = false;
            if (*p_ != '"') return fail_at(p_, "key must be a string");
            StringToken key;
            if (!read_string(key)) return false;
            if (!on_key(key)) return false;
        }
    }

    bool colon() {
        if (!more()) return fail_eof("EOF while parsing an object");
        if (*p_ != ':') return fail_at(p_, "expected `:`");
        ++p_;
        return true;
    }

    bool read(TextMap& out) {
        if (!value_start()) return false;
        if (*p_ != '{') return unexpected("a map");
        if (!enter(p_)) return false;
        ++p_;
        // A record read over an earlier one (a block, when only the last is
        // kept) must not keep the earlier map's keys.
        out.clear();
        const bool ok = object_entries([&](const StringToken& key) {
            std::string k(key.text);
            std::uint64_t v = 0;
            if (!colon() || !read(v)) return false;
            // Keys usually arrive in order: append at the end without a search.
            if (out.empty() || out.rbegin()->first < k)
                out.emplace_hint(out.end(), std::move(k), v);
            else
                out.insert_or_assign(std::move(k), v);
            return true;
        });
        if (!ok) return false;
        ++p_;
        leave();
        return true;
    }

    template <class R>
    bool read(std::vector<R>& out) {
        if (!value_start()) return false;
        if (*p_ != '[') return unexpected("a sequence");
        if (!enter(p_)) return false;
        ++p_;
        // The chain's block list takes most of the document: once its first
        // block is read, the bytes left tell about how many follow, so the list
        // is sized once instead of growing by doubling (and copying).
        const bool chain = std::is_same_v<R, Blok> && depth_ == 2;
        const std::size_t list_start = offset(p_);
        std::size_t closed_at = 0;  // the number of elements
        for (std::size_t i = 0;; ++i) {
            bool closed = false;
            if (!element(i, closed)) return false;
            if (closed) {
                closed_at = i;
                break;
            }
            if (chain && kept_ == BlocksKept::last) {
                // Each block is read over the one before, which was handed out
                // already: its transfers and byte strings keep their memory from
                // block to block, so a long chain asks the heap for little.
                if (out.empty()) out.emplace_back();
                if (!read_record(out.back())) return false;
                handed_out(out.back(), i);
                continue;
            }
            // Over an element already there (in a block read over an earlier
            // one), or into a new one.
            R& element_out = i < out.size() ? out[i] : out.emplace_back();
            if (!read_record(element_out)) return false;
            if (chain) handed_out(element_out, i);
            if (chain && i == 0) {
                const std::size_t first = offset(p_) - list_start;
                const std::size_t left = total_ > offset(p_) ? total_ - offset(p_) : 0;
                out.reserve(1 + left / std::max<std::size_t>(first, 1));
            }
        }
        if (!(chain && kept_ == BlocksKept::last)) out.resize(closed_at);
        ++p_;
        leave();
        return true;
    }

    // Any JSON value, checked and dropped (the value of a key no record defines).
    bool skip_value() {
        if (!value_start()) return false;
        const char c = *p_;
        switch (c) {
            case '"': {
                StringToken s;
                return read_string(s);
            }
            case 'n': return ident("null");
            case 't': return ident("true");
            case 'f': return ident("false");
            case '[': {
                if (!enter(p_)) return false;
                ++p_;
                for (std::size_t i = 0;; ++i) {
                    bool closed = false;
                    if (!element(i, closed)) return false;
                    if (closed) break;
                    if (!skip_value()) return false;
                }
                ++p_;
                leave();
                return true;
            }
            case '{': {
                if (!enter(p_)) return false;
                ++p_;
                if (!object_entries([&](const StringToken&) { return colon() && skip_value(); })) return false;
                ++p_;
                leave();
                return true;
            }
            default: break;
        }
        if (c == '-' || is_digit(c)) {
            NumberToken t;
            return scan_number(t);
        }
        return fail_at(p_, "expected value");
    }

    // A record as an object (keys in any order, unknown keys skipped) or as an
    // array of its fields in order.
    template <class R>
    bool read_record(R& out) {
        using F = FieldReader<R>;
        constexpr std::size_t n = F::count;
        constexpr bool last_optional = RecordFields<R>::last_optional;
        if (!value_start()) return false;
        if (*p_ == '{') {
            if (!enter(p_)) return false;
            ++p_;
            std::uint32_t seen = 0;
            std::size_t next = 0;  // fields usually come in table order
            const bool ok = object_entries([&](const StringToken& key) {
                std::size_t i = next < n && F::keys[next] == key.text ? next : 0;
                while (i < n && F::keys[i] != key.text) ++i;
                if (i == n) return colon() && skip_value();
                if (seen >> i & 1) return fail_at(key.close, "duplicate field `" + std::string(F::keys[i]) + "`");
                seen |= 1u << i;
                next = i + 1;
                return colon() && F::read(*this, out, i);
            });
            if (!ok) return false;
            for (std::size_t i = 0; i < n; ++i) {
                if (!(seen >> i & 1) && !(last_optional && i == n - 1))
                    return fail_at(p_, "missing field `" + std::string(F::keys[i]) + "`");
            }
            if constexpr (last_optional) {
                if (!(seen >> (n - 1) & 1)) F::clear_last(out);
            }
            ++p_;
            leave();
            return true;
        }
        if (*p_ == '[') {
            if (!enter(p_)) return false;
            ++p_;
            for (std::size_t i = 0; i < n; ++i) {
                bool closed = false;
                if (!element(i, closed)) return false;
                if (closed) {
                    if (last_optional && i == n - 1) {
                        F::clear_last(out);
                        ++p_;
                        leave();
                        return true;
                    }
                    return invalid_length(i, F::length());
                }
                if (!F::read(*this, out, i)) return false;
            }
            return close_fixed();
        }
        return unexpected(F::type());
    }

    // After the top-level record: only white space up to the document's end.
    bool finish() {
        for (;;) {
            if (more()) return fail_at(p_, "trailing characters");
            if (stream_ == nullptr || stream_->finished()) return true;
            slide();
        }
    }

private:
    const char* begin_;
    const char* p_;
    const char* end_;
    std::size_t total_;
    std::size_t dropped_ = 0;  // bytes of the document before begin_
    DocumentStream* stream_;
    BlocksKept kept_ = BlocksKept::all;
    const EachBlock* each_block_ = nullptr;
    std::size_t* delivered_ = nullptr;
    bool ran_out_ = false;
    int depth_ = 0;
    std::string scratch_;
};

}  // namespace

Result<Stan> state_from_json(std::string_view json, BlocksKept kept) {
    Reader reader(json);
    reader.keep_blocks(kept);
    Stan stan;
    if (!reader.read_record(stan) || !reader.finish()) return fail(std::move(reader.error));
    return stan;
}

Result<Stan> state_from_json_stream(DocumentStream& stream, BlocksKept kept, const EachBlock& each_block) {
    std::size_t delivered = 0;  // blocks handed out, by every try so far
    for (;;) {
        Reader reader(stream.start(), &stream);
        reader.keep_blocks(kept);
        reader.hand_out_blocks(each_block, delivered);
        Stan stan;
        if (reader.read_record(stan) && reader.finish()) return stan;
        // A token longer than a whole piece: read again with longer pieces.
        if (!reader.ran_out()) return fail(std::move(reader.error));
        auto grown = stream.grow();
        if (!grown) return fail(std::move(grown).error());
        if (!*grown) return fail(std::move(reader.error));
    }
}

}  // namespace morvo
