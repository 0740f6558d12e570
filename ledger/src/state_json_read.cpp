// The state document reader: one pass over the bytes that fills the records
// directly, with no document tree. An error text names what was wrong (a syntax
// fault, a wrong type or value, a missing or repeated field) and ends with the
// line and the 1-based byte column where the reader stopped.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "hex.h"
#include "json/bytes32.h"
#include "json/scanner.h"
#include "ledger/state_json.h"
#include "state_json_stream.h"
#include "utf8.h"

namespace morvo {
namespace {

using json::is_digit;
using json::NumberToken;
using json::StringToken;

// Before an entry: when less than this is left in hand, the stream slides.
constexpr std::size_t LOW_WATER = STREAM_REFILL_MARK;

// An error text shows at most this many characters of a string or number found
// in the document, then "…", so that a huge value still makes a short line.
constexpr std::size_t SHOWN_CHARACTERS = 60;

// A string found in the document, for an error text: quotes and backslashes
// escaped, \n \r \t \0 by name, other control bytes as \u{XX}; "…" before
// the closing quote when the string goes on.
std::string quoted_found(std::string_view s) {
    static constexpr char digits[] = "0123456789abcdef";
    const std::size_t shown = utf8_characters_prefix(s, SHOWN_CHARACTERS);
    std::string out = "\"";
    for (unsigned char c : s.substr(0, shown)) {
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
    if (shown < s.size()) out += "…";
    out += '"';
    return out;
}

// A number found in the document as it is written, for an error text, in
// backquotes; "…" before the closing one when the number goes on.
std::string backquoted_found(const NumberToken& t) {
    const std::string_view text = t.text();  // digits and signs only
    const std::size_t shown = std::min(text.size(), SHOWN_CHARACTERS);
    std::string out = "`";
    out += text.substr(0, shown);
    if (shown < text.size()) out += "…";
    out += '`';
    return out;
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

class Reader : public json::Scanner {
public:
    // `in` is the whole document, or the first piece of what `stream` hands out.
    explicit Reader(std::string_view in, DocumentStream* stream = nullptr)
        : Scanner(in, stream, LOW_WATER), total_(stream != nullptr ? stream->size_hint() : in.size()) {}

    void keep_blocks(BlocksKept kept) { kept_ = kept; }
    // Each block of the chain from number `delivered` on is to go to each_block,
    // counted in `delivered`.
    void send_blocks_to(const EachBlock& each_block, std::size_t& delivered) {
        each_block_ = each_block ? &each_block : nullptr;
        delivered_ = &delivered;
    }

    // ---- wrong types and values ----------------------------------------------------

    bool invalid_type(const char* at, std::string_view found, std::string_view expected) {
        return fail_at(at, "invalid type: " + std::string(found) + ", expected " + std::string(expected));
    }
    bool invalid_value(const NumberToken& t, std::string_view expected) {
        return fail_at(t.last(), "invalid value: integer " + backquoted_found(t) + ", expected " +
                                     std::string(expected));
    }

    // A number with a fraction or exponent where something else was expected.
    bool floating_point(const NumberToken& t, std::string_view expected) {
        if (beyond_double_range(t)) return fail_at(t.last(), "number out of range");
        return invalid_type(t.last(), "floating point " + backquoted_found(t), expected);
    }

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
                return invalid_type(s.close, "string " + quoted_found(s.text), expected);
            }
            case '[': return invalid_type(p_, "sequence", expected);
            case '{': return invalid_type(p_, "map", expected);
            default: break;
        }
        if (c == '-' || is_digit(c)) {
            NumberToken t;
            if (!scan_number(t)) return false;
            if (t.fraction_or_exponent) return floating_point(t, expected);
            return invalid_type(t.last(), "integer " + backquoted_found(t), expected);
        }
        return fail_at(p_, "expected value");
    }
    bool invalid_length(std::size_t n, std::string_view expected) {
        return fail_at(p_, "invalid length " + std::to_string(n) + ", expected " + std::string(expected));
    }

    // ---- scalars -----------------------------------------------------------------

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

    // A bytes32 array (N = 32 bytes) or the 8 slots (N = 8 bytes32 arrays).
    template <class T, std::size_t N>
    bool read(std::array<T, N>& out) {
        const auto expected = [] { return "an array of length " + std::to_string(N); };
        if (!value_start()) return false;
        if (*p_ != '[') return unexpected(expected());
        if (!enter(p_)) return false;
        if constexpr (std::is_same_v<T, std::uint8_t> && N == 32) {
            // The writer's layout, read at once; anything else is left to the loop.
            if (const char* after = json::bytes32_fast_path(p_ + 1, end_, out.data())) {
                p_ = after;
                leave();
                return true;
            }
        }
        ++p_;
        for (std::size_t i = 0; i < N; ++i) {
            bool closed = false;
            if (!element(i, closed)) return false;
            if (closed) return invalid_length(i, expected());
            if (!read(out[i])) return false;
        }
        return close_fixed();
    }

    // ---- maps, lists, records ------------------------------------------------------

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
                hand_out(out.back(), i);
                continue;
            }
            // Over an element already there (in a block read over an earlier
            // one), or into a new one.
            R& element_out = i < out.size() ? out[i] : out.emplace_back();
            if (!read_record(element_out)) return false;
            if (chain) hand_out(element_out, i);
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

private:
    // Gives block number i to each_block, unless an earlier try gave it already.
    template <class R>
    void hand_out(const R& record, std::size_t i) {
        if constexpr (std::is_same_v<R, Blok>) {
            if (each_block_ != nullptr && i >= *delivered_) {
                (*each_block_)(record);
                ++*delivered_;
            }
        }
    }

    std::size_t total_;  // the document's length, for sizing the block list
    BlocksKept kept_ = BlocksKept::all;
    const EachBlock* each_block_ = nullptr;
    std::size_t* delivered_ = nullptr;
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
        reader.send_blocks_to(each_block, delivered);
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
