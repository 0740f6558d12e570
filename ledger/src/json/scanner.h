// The JSON scanner under the state document reader: white space, literals,
// numbers, strings with their escapes, the commas and brackets of arrays and
// objects, and skipping a whole value. It reads the whole document or a stream's
// pieces, and places each error at the line and the 1-based byte column where it
// stopped.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "hex.h"
#include "json/simd.h"
#include "state_json_stream.h"
#include "utf8.h"

namespace morvo::json {
// Internal to the reader that includes it (state_json_read.cpp), like the
// reader's own code: the compiler then inlines the scanner's steps into it.
namespace {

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

class Scanner {
public:
    // `in` is the whole document, or the first piece of what `stream` hands out.
    // With a stream, an entry starts in a new piece when less than `refill_mark`
    // bytes are left in hand.
    Scanner(std::string_view in, DocumentStream* stream, std::size_t refill_mark)
        : begin_(in.data()),
          p_(in.data()),
          end_(in.data() + in.size()),
          stream_(stream),
          refill_mark_(refill_mark) {}

    // Whether scanning stopped at the end of a piece that was not the end of
    // the document: an entry longer than the piece left in hand.
    bool ran_out() const { return ran_out_; }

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

    // ---- tokens ------------------------------------------------------------------

    // Skips white space; false at the end of the input. White space up to the
    // piece's end is let go, so a long run of it never makes a piece grow.
    bool more() {
        p_ = skip_ws(p_, end_);
        while (p_ == end_ && slide_token(p_)) p_ = skip_ws(p_, end_);
        return p_ < end_;
    }

    bool value_start() {
        if (!more()) return fail_eof("EOF while parsing a value");
        return true;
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

    // p_ at the opening quote. Checks the string, decodes its escapes and moves
    // past the closing quote.
    bool read_string(StringToken& s) {
        const char* start = ++p_;
        const char* q = start;
        for (;;) {
            q = find_string_special(q, end_);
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
        const int n = utf8_sequence_length(reinterpret_cast<const unsigned char*>(q),
                                           reinterpret_cast<const unsigned char*>(end_));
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

    // ---- arrays and objects --------------------------------------------------------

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

    // After the top-level value: only white space up to the document's end.
    bool finish() {
        for (;;) {
            if (more()) return fail_at(p_, "trailing characters");
            if (stream_ == nullptr || stream_->finished()) return true;
            slide();
        }
    }

protected:
    // Before an entry: when less than the refill mark is left in hand, the stream
    // slides. No pointer into the piece outlives the entry it was taken from, so
    // the bytes before the entry can go.
    void slide_if_low() {
        if (stream_ == nullptr || stream_->finished() || static_cast<std::size_t>(end_ - p_) >= refill_mark_) return;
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

    const char* begin_;
    const char* p_;
    const char* end_;
    std::size_t dropped_ = 0;  // bytes of the document before begin_
    DocumentStream* stream_;
    std::size_t refill_mark_;
    bool ran_out_ = false;
    int depth_ = 0;
    std::string scratch_;
};

}  // namespace
}  // namespace morvo::json
