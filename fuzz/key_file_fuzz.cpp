// Fuzz target for the key file parser and its hex decoder.
// - The decoder, which works without branches on the digits, agrees with a plain
//   digit-by-digit decoder on every input: the same bytes, or the same error text.
// - parse_wallet_key refuses with one of its texts, or accepts a text whose first
//   three non-blank lines are "v3" and the hex of the key's seed and ML-DSA key:
//   it never accepts a line that is not hex.
// - The lines gathered from the input in small pieces, as the file is read, are
//   the lines gathered from it whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hex.h"
#include "key_lines.h"
#include "ledger/amounts.h"
#include "ledger/keys.h"
#include "ledger/unicode_space.h"

namespace {

using morvo::Bytes;
using morvo::Result;

int digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Result<Bytes> reference_decode(std::string_view text) {
    if (text.size() % 2 != 0) return morvo::fail("Odd number of digits");
    Bytes out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto hi = static_cast<unsigned char>(text[i]), lo = static_cast<unsigned char>(text[i + 1]);
        if (digit(hi) < 0) return morvo::fail(morvo::invalid_hex_character_text(hi, i));
        if (digit(lo) < 0) return morvo::fail(morvo::invalid_hex_character_text(lo, i + 1));
        out.push_back(static_cast<std::uint8_t>(digit(hi) << 4 | digit(lo)));
    }
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The first three non-blank lines, split at LF and trimmed of white space.
std::vector<std::string_view> first_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (lines.size() < 3 && pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = morvo::trim_unicode_space(text.substr(pos, end - pos));
        if (!line.empty()) lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

bool known_refusal(const std::string& e) {
    for (const char* text : {"no key yet. Run: morvo init",
                             "this key is from the Ed25519 test chain. Delete dane and run morvo init",
                             "miner key is incomplete", "miner key must start with 32 Ed25519 bytes",
                             "post-quantum key has the wrong length", "Alg 25: s1 or s2 out of range",
                             "Odd number of digits"})
        if (e == text) return true;
    return e.starts_with("Invalid character ");
}

// The input passed to `lines` in pieces of `piece` bytes, an unfinished character
// carried to the next; false when it is not UTF-8.
bool take_in_pieces(std::string_view input, std::size_t piece, morvo::KeyLines& lines) {
    std::string held;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        held += input.substr(at, piece);
        const auto taken = lines.take(held);
        if (!taken) return false;
        held.erase(0, *taken);
    }
    lines.end();
    return held.empty();
}

bool same_lines(const morvo::KeyLines& a, const morvo::KeyLines& b) {
    if (a.count() != b.count()) return false;
    for (std::size_t i = 0; i < a.count(); ++i) {
        const auto &x = a.line(i), &y = b.line(i);
        if (i == 0 && (x.kept == "v3") != (y.kept == "v3")) return false;
        if (i > 0 && (x.length != y.length || x.non_hex != y.non_hex ||
                      (x.non_hex && x.non_hex_at != y.non_hex_at) || x.kept != y.kept))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const auto decoded = morvo::decode_hex(input);
    const auto expected = reference_decode(input);
    if (decoded.has_value() != expected.has_value()) std::abort();
    if (decoded ? *decoded != *expected : decoded.error() != expected.error()) std::abort();

    morvo::KeyLines whole, pieces;
    const bool whole_text = take_in_pieces(input, input.size() + 1, whole);
    const std::size_t piece = 1 + (size == 0 ? 0 : data[0] % 13);
    if (take_in_pieces(input, piece, pieces) != whole_text) std::abort();
    if (whole_text && !same_lines(whole, pieces)) std::abort();

    const auto key = morvo::parse_wallet_key(input);
    if (!key) {
        if (!known_refusal(key.error())) std::abort();
        return 0;
    }
    const auto lines = first_lines(input);
    if (lines.size() != 3 || lines[0] != "v3" || lower(lines[1]) != morvo::to_hex(key->ed_seed()) ||
        lower(lines[2]) != morvo::to_hex(key->mldsa_sk()))
        std::abort();
    return 0;
}
