// The bytes32 kernels this processor runs, and a plain reading of a bytes32 array
// to hold them against: shared by the kernels' tests and their fuzz target.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/bytes32.h"

namespace morvo::test {

struct Kernel {
    const char* name;
    json::Bytes32Kernel run;
};

inline std::vector<Kernel> kernels() {
    std::vector<Kernel> k = {{"portable", json::usual_bytes32_portable}};
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2"))
        k.push_back({"avx512", json::usual_bytes32_avx512});
#endif
    return k;
}

// A plain reading: white space, 32 decimal entries of 0..255 without leading
// zeros separated by ",", white space, "]". The offset after "]" and the bytes.
inline std::optional<std::pair<std::size_t, std::array<std::uint8_t, 32>>> plain(const std::string& s) {
    std::array<std::uint8_t, 32> out{};
    std::size_t i = 0;
    const auto ws = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
    };
    for (int e = 0; e < 32; ++e) {
        ws();
        std::size_t n = 0;
        unsigned v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 4) v = v * 10 + (s[i++] - '0'), ++n;
        if (n == 0 || n > 3 || v > 255 || (n > 1 && s[i - n] == '0')) return std::nullopt;
        out[e] = static_cast<std::uint8_t>(v);
        ws();
        if (i >= s.size() || s[i] != (e < 31 ? ',' : ']')) return std::nullopt;
        ++i;
    }
    return std::make_pair(i, out);
}

}  // namespace morvo::test
