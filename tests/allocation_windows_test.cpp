// The Windows programs' operator new and operator delete: sizes on both sides of
// every size class, contents kept, alignment, reuse of freed blocks, and use from
// several threads at once.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace {

// A block of the global operator new with its size and the byte pattern it is
// filled with.
struct Block {
    unsigned char* p;
    std::size_t n;
    unsigned char seed;
};

Block make(std::size_t n, unsigned char seed) {
    Block b{static_cast<unsigned char*>(::operator new(n)), n, seed};
    for (std::size_t i = 0; i < n; ++i) b.p[i] = static_cast<unsigned char>(seed + i * 7);
    return b;
}

bool intact(const Block& b) {
    for (std::size_t i = 0; i < b.n; ++i)
        if (b.p[i] != static_cast<unsigned char>(b.seed + i * 7)) return false;
    return true;
}

// Addresses are compared as numbers: a freed pointer may not be used, even in a comparison.
std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

bool aligned16(const void* p) { return address(p) % 16 == 0; }

// Every size up to 1 KiB, then each power of two up to 4 MiB with its neighbours
// and the three quarter steps between it and the next: every class's edges, the
// small blocks' limit of 32 KiB, and large blocks.
std::vector<std::size_t> sizes_across_classes() {
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 1024; ++n) sizes.push_back(n);
    for (std::size_t power = 1024; power <= (std::size_t{4} << 20); power *= 2)
        for (std::size_t step = 0; step < 4; ++step)
            for (std::size_t n : {power + step * power / 4 - 1, power + step * power / 4,
                                  power + step * power / 4 + 1})
                sizes.push_back(n);
    return sizes;
}

TEST(Allocation, BlocksOfEverySizeAreAlignedAndKeepTheirContents) {
    // All blocks live at once, so a block handed out smaller than asked would
    // overwrite its neighbour's pattern.
    std::vector<Block> blocks;
    unsigned char seed = 1;
    for (std::size_t n : sizes_across_classes()) {
        blocks.push_back(make(n, seed++));
        EXPECT_TRUE(aligned16(blocks.back().p)) << n;
    }
    // Free every other block and fill the holes with other sizes.
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        ::operator delete(blocks[i].p);
        blocks[i] = make(blocks[(i + blocks.size() / 2) % blocks.size()].n, seed++);
        EXPECT_TRUE(aligned16(blocks[i].p)) << blocks[i].n;
    }
    for (const Block& b : blocks) {
        EXPECT_TRUE(intact(b)) << b.n;
        ::operator delete(b.p, b.n);
    }
}

TEST(Allocation, ArrayNothrowAndSizedFormsShareTheBlocks) {
    // libstdc++'s other forms call the replaced ones, so a block freed through one
    // form serves the next request of its size through another.
    auto* a = new char[100];
    const std::uintptr_t block = address(a);
    EXPECT_TRUE(aligned16(a));
    delete[] a;
    void* b = ::operator new(100, std::nothrow);
    EXPECT_EQ(address(b), block);
    ::operator delete(b, std::nothrow);
    void* c = ::operator new(100);
    EXPECT_EQ(address(c), block);
    ::operator delete(c, 100);
    auto* d = new (std::nothrow) char[100];
    EXPECT_EQ(address(d), block);
    ::operator delete[](d, 100);
    void* e = ::operator new(100);
    EXPECT_EQ(address(e), block);
    ::operator delete(e);
}

TEST(Allocation, OverAlignedObjectsKeepTheirAlignment) {
    // The aligned forms stay libstdc++'s own, which allocate and free together.
    struct alignas(256) Wide {
        unsigned char bytes[300];
    };
    std::vector<Wide*> held;
    for (int i = 0; i < 50; ++i) {
        held.push_back(new Wide{});
        EXPECT_EQ(address(held.back()) % 256, 0u);
    }
    for (Wide* w : held) delete w;
}

TEST(Allocation, ZeroBytesGiveDistinctPointers) {
    std::set<void*> seen;
    std::vector<void*> held;
    for (int i = 0; i < 100; ++i) {
        void* p = ::operator new(0);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(seen.insert(p).second);
        held.push_back(p);
    }
    for (void* p : held) ::operator delete(p);
}

TEST(Allocation, AFreedBlockServesTheNextRequestOfItsSize) {
    for (std::size_t n : {1, 16, 17, 64, 1952, 3309, 32 * 1024}) {
        void* p = ::operator new(n);
        const std::uintptr_t block = address(p);
        ::operator delete(p);
        void* q = ::operator new(n);
        EXPECT_EQ(address(q), block) << n;
        ::operator delete(q);
    }
}

TEST(Allocation, AFreedLargeBlockServesRequestsDownToHalfItsSize) {
    // Sizes no other test uses, so the cache holds no other block that fits.
    constexpr std::size_t MIB = std::size_t{1} << 20;
    void* big = ::operator new(96 * MIB);
    const std::uintptr_t block = address(big);
    ::operator delete(big);
    void* smaller = ::operator new(72 * MIB);
    EXPECT_EQ(address(smaller), block);
    ::operator delete(smaller);
    void* much_smaller = ::operator new(40 * MIB);
    EXPECT_NE(address(much_smaller), block);
    void* again = ::operator new(96 * MIB);
    EXPECT_EQ(address(again), block);
    ::operator delete(again);
    ::operator delete(much_smaller);
}

TEST(Allocation, ThreadsAllocatingAndFreeingAtOnceKeepEveryBlockIntact) {
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 20000;
    std::vector<std::vector<Block>> kept(THREADS);
    std::vector<int> damaged(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &kept, &damaged] {
            std::uint32_t random = 12345u + static_cast<std::uint32_t>(t);
            std::vector<Block> live(64, Block{nullptr, 0, 0});
            for (int round = 0; round < ROUNDS; ++round) {
                random = random * 1664525u + 1013904223u;
                Block& slot = live[(random >> 8) % live.size()];
                if (slot.p != nullptr) {
                    if (!intact(slot)) ++damaged[t];
                    ::operator delete(slot.p);
                }
                // Mostly small blocks, one in a hundred large.
                const std::size_t n = (random >> 16) % 100 == 0 ? 40000 + (random >> 4) % 300000
                                                                : (random >> 12) % 4000;
                slot = make(n, static_cast<unsigned char>(t * 64 + round));
            }
            kept[t] = std::move(live);
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The blocks left over are checked and freed by another thread than their own.
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(damaged[t], 0) << "thread " << t;
        for (const Block& b : kept[t]) {
            EXPECT_TRUE(intact(b)) << b.n;
            ::operator delete(b.p);
        }
    }
}

}  // namespace
