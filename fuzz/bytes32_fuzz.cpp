// Fuzz target for the bytes32 kernels: on any text followed by what a document
// could hold next, each kernel this processor runs either declines or reads
// exactly what a plain reading of the array gives, bytes and end alike.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bytes32_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto kernels = morvo::test::kernels();
    std::string text(reinterpret_cast<const char*>(data), size);
    text.append(",\n").append(800, ' ');
    const auto expected = morvo::test::plain(text);
    for (const auto& k : kernels) {
        std::uint8_t out[32];
        const char* after = k.run(text.data(), text.data() + text.size(), out);
        if (after == nullptr) continue;
        if (!expected || static_cast<std::size_t>(after - text.data()) != expected->first ||
            std::memcmp(out, expected->second.data(), 32) != 0)
            std::abort();
    }
    return 0;
}
