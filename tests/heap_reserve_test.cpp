// The heap reserve that large loads and the window's start-up make: while it
// stands, the heap's free top holds it and serves blocks large and small; once it
// is released, the heap grows by its usual small steps again.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform.h"

namespace morvo::platform {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool OWN_ALLOCATOR = true;  // the sanitizer's heap has none of these controls
#else
constexpr bool OWN_ALLOCATOR = false;
#endif

constexpr std::size_t MIB = std::size_t{1} << 20;

// Whether a live block lies in the heap that grows with the program break, rather
// than in a mapping of its own.
bool in_heap(const void* p) { return p < ::sbrk(0); }
std::size_t free_top() { return ::mallinfo2().keepcost; }

struct Freed {
    void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<void, Freed>;
Block take(std::size_t n) {
    Block b(std::malloc(n));
    if (b) static_cast<char*>(b.get())[n - 1] = 1;
    return b;
}

// Takes blocks too small to be mapped on their own until the heap has grown
// once; gives the blocks.
std::vector<Block> grow_heap() {
    std::vector<Block> blocks;
    const void* end = ::sbrk(0);
    while (::sbrk(0) == end && blocks.size() < 100'000) blocks.push_back(take(64 * 1024));
    return blocks;
}

TEST(HeapReserve, TheTopHoldsTheReserveUntilReleased) {
    if (OWN_ALLOCATOR) GTEST_SKIP() << "built with a sanitizer's allocator";
    reserve_heap(16 * MIB);
    EXPECT_GE(free_top(), 16 * MIB - 64 * 1024);
    {
        // A block that would otherwise get a mapping of its own comes from the top.
        const Block large = take(3 * MIB);
        ASSERT_TRUE(large);
        EXPECT_TRUE(in_heap(large.get()));
    }
    {
        // While the reserve stands, growing the heap adds the whole reserve again.
        const auto blocks = grow_heap();
        EXPECT_GE(free_top(), 8 * MIB);
    }
    release_heap_reserve();
    const auto blocks = grow_heap();
    EXPECT_LT(free_top(), 1 * MIB) << "after the release the heap grows by small steps";
}

// Too small a reserve to be worth a huge page leaves the heap as it was.
TEST(HeapReserve, ASmallReserveChangesNothing) {
    if (OWN_ALLOCATOR) GTEST_SKIP() << "built with a sanitizer's allocator";
    const auto blocks = grow_heap();
    const std::size_t before = free_top();
    reserve_heap(64 * 1024);
    EXPECT_EQ(free_top(), before);
    const auto more = grow_heap();
    EXPECT_LT(free_top(), 1 * MIB);
    release_heap_reserve();
}

}  // namespace
}  // namespace morvo::platform
