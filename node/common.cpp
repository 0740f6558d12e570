// Helpers shared by the node tool's commands.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "node.h"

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
    std::fputs(line.c_str(), stderr);
    return EXIT_ERROR;
}

std::string os_error(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

Result<void> write_stdout(std::string_view text) {
    // Anything stdio still holds goes first, so the order of the output is kept.
    if (std::fflush(stdout) != 0) return fail(os_error(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(os_error(errno));
        if (n == 0) return fail("failed to write whole buffer");
        done += static_cast<std::size_t>(n);
    }
    return {};
}

int report_output_failure(std::string_view error, std::string_view change_made) {
    std::string line = "morvo: could not write to standard output: ";
    line.append(error);
    if (!change_made.empty()) line.append("; ").append(change_made);
    return report_error(line);
}

int finish_with_output(std::string_view text, std::string_view change_made) {
    if (auto written = write_stdout(text); !written) return report_output_failure(written.error(), change_made);
    return EXIT_OK;
}

}  // namespace morvo::node
