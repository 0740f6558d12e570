// Helpers shared by the node tool's commands.
#include <cstdio>
#include <string>

#include "node.h"
#include "ledger/standard_output.h"

namespace morvo::node {

// Accepts only ASCII digits, with no sign or spaces, and refuses an empty text, zero, or any value
// past 64 bits: "0" and "18446744073709551616" both give nothing.
std::optional<std::uint64_t> parse_positive_count(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
            __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value))
            return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return value;
}

// Returns EXIT_ERROR so a caller can end a command with one return; whether the write to standard
// error succeeded is not checked.
int report_error(std::string_view text) {
    std::string line(text);
    line += '\n';
    write_standard_error(line);
    return EXIT_ERROR;
}

// An empty change_made leaves out the "; " part.
int report_output_failure(std::string_view error, std::string_view change_made) {
    std::string line = "morvo: could not write to standard output: ";
    line.append(error);
    if (!change_made.empty()) line.append("; ").append(change_made);
    return report_error(line);
}

// Gives EXIT_OK only when the whole text was written; otherwise the report names change_made.
int finish_with_output(std::string_view text, std::string_view change_made) {
    if (auto written = write_standard_output(text); !written)
        return report_output_failure(written.error(), change_made);
    return EXIT_OK;
}

namespace {

// The pointer is stored, not copied, so it must stay valid until report_out_of_memory reads it; a
// g_last_block of zero means no block was written.
const char* g_change_made = nullptr;
std::uint64_t g_first_block = 0, g_last_block = 0;

}  // namespace

void note_change(const char* change_made) noexcept { g_change_made = change_made; }

void note_blocks_written(std::uint64_t first, std::uint64_t last) noexcept {
    g_first_block = first;
    g_last_block = last;
}

int report_out_of_memory() noexcept {
    // A line on the stack and stderr, which has no buffer to allocate.
    char line[160];
    // Written blocks are reported ahead of the noted change.
    if (g_last_block == 0)
        std::snprintf(line, sizeof line, "morvo: out of memory; %s\n",
                      g_change_made != nullptr ? g_change_made : "nothing was changed");
    else if (g_first_block == g_last_block)
        std::snprintf(line, sizeof line, "morvo: out of memory; block %llu was written\n",
                      static_cast<unsigned long long>(g_last_block));
    else
        std::snprintf(line, sizeof line, "morvo: out of memory; blocks %llu to %llu were written\n",
                      static_cast<unsigned long long>(g_first_block), static_cast<unsigned long long>(g_last_block));
    std::fputs(line, stderr);
    return EXIT_ERROR;
}

}  // namespace morvo::node
