// The wiping container: its bytes are zero once it is gone, also when an exception
// ends its scope.
#include "ledger/wiped.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace morvo {
namespace {

using Secret = std::array<std::uint8_t, 64>;

int fill_then_throw(Secret& s) {
    s.fill(0xa5);
    throw std::runtime_error("between creation and wipe");
}

// A secret member followed by one whose construction throws: unwinding destroys
// the secret, in storage the test keeps and can look at afterwards.
struct Holder {
    Wiped<Secret> secret;
    int after;
    Holder() : secret(), after(fill_then_throw(*secret)) {}
};

TEST(Wiped, AnExceptionDoesNotSkipTheWipe) {
    alignas(Holder) unsigned char storage[sizeof(Holder)];
    std::fill(std::begin(storage), std::end(storage), 0x11);
    EXPECT_THROW(new (storage) Holder, std::runtime_error);
    EXPECT_TRUE(std::all_of(storage, storage + sizeof(Secret), [](unsigned char b) { return b == 0; }));
}

TEST(Wiped, DestructionZeroesTheValue) {
    alignas(Wiped<Secret>) unsigned char storage[sizeof(Wiped<Secret>)];
    auto* w = new (storage) Wiped<Secret>;
    (*w)->fill(0x5a);
    EXPECT_EQ((**w)[63], 0x5a);
    w->~Wiped();
    EXPECT_TRUE(std::all_of(std::begin(storage), std::end(storage), [](unsigned char b) { return b == 0; }));
}

}  // namespace
}  // namespace morvo
