// The wiping holders: their bytes live in the secret memory and are zero once
// the holder is gone, also when an exception ends its scope.
#include "ledger/wiped.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "ledger/secret_memory.h"

namespace morvo {
namespace {

using Secret = std::array<std::uint8_t, 64>;

// Where the secret that fill_then_throw filled lives.
const std::uint8_t* g_filled = nullptr;

int fill_then_throw(Secret& s) {
    s.fill(0xa5);
    g_filled = s.data();
    throw std::runtime_error("between creation and wipe");
}

// A secret member followed by one whose construction throws: unwinding destroys
// the secret, whose bytes stay where the test can look at them (the secret
// memory keeps its pages for the life of the process).
struct Holder {
    Wiped<Secret> secret;
    int after;
    Holder() : secret(), after(fill_then_throw(*secret)) {}
};

bool all_zero(const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

TEST(Wiped, AnExceptionDoesNotSkipTheWipe) {
    EXPECT_THROW(Holder(), std::runtime_error);
    ASSERT_TRUE(secret_memory::holds(g_filled));
    EXPECT_TRUE(all_zero(g_filled, sizeof(Secret)));
}

TEST(Wiped, DestructionZeroesTheValue) {
    const std::uint8_t* bytes = nullptr;
    {
        Wiped<Secret> w;
        EXPECT_TRUE(all_zero(w->data(), w->size()));  // starts zeroed
        w->fill(0x5a);
        EXPECT_EQ((*w)[63], 0x5a);
        bytes = w->data();
        ASSERT_TRUE(secret_memory::holds(bytes));
    }
    EXPECT_TRUE(all_zero(bytes, sizeof(Secret)));

    const std::uint8_t* more = nullptr;
    {
        WipedBytes b(1000);
        std::fill(b.span().begin(), b.span().end(), 0x77);
        more = b.data();
        ASSERT_TRUE(secret_memory::holds(more));
        WipedBytes moved(std::move(b));
        EXPECT_EQ(moved.data(), more);
        EXPECT_EQ(b.size(), 0u);
    }
    EXPECT_TRUE(all_zero(more, 1000));
}

}  // namespace
}  // namespace morvo
