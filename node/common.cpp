// Helpers shared by the node tool's commands.
#include <cstdio>
#include <string>

#include "node.h"
#include "ledger/standard_output.h"

namespace morvo::node {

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

int report_error(std::string_view text) {
    std::string line(text);
    line += '\n';
    write_standard_error(line);
    return EXIT_ERROR;
}

int report_output_failure(std::string_view error, std::string_view change_made) {
    std::string line = "morvo: could not write to standard output: ";
    line.append(error);
    if (!change_made.empty()) line.append("; ").append(change_made);
    return report_error(line);
}

int finish_with_output(std::string_view text, std::string_view change_made) {
    if (auto written = write_standard_output(text); !written)
        return report_output_failure(written.error(), change_made);
    return EXIT_OK;
}

}  // namespace morvo::node
