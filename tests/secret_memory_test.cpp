// The secret memory: the key and every holder of wiped.h live in its locked
// pages, a signature needs nothing from the heap, a full region falls back to
// the heap without failing, and protect_process closes the process (Linux).
#include "ledger/secret_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

#include "ledger/keys.h"
#include "ledger/signatures.h"
#include "node_test_support.h"
#include "test_dirs.h"

namespace morvo {
namespace {

// Whether this system lets the process lock the whole region: on Linux the
// limit on locked memory may be set below it, and the pages are then only left
// out of core dumps.
bool locking_allowed(std::size_t bytes) {
#if defined(__linux__)
    rlimit limit{};
    return ::getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= bytes);
#else
    (void)bytes;
    return true;
#endif
}

std::vector<std::uint8_t> message() { return std::vector<std::uint8_t>(2074, 0x3c); }

TEST(SecretMemory, TheKeyAndASignatureStayInTheLockedPages) {
    const test::TempWorkDir dir;
    test::write_file("dane/klucz.kopacz", test::TestKeyParts(0x21).file_text());
    const auto before = secret_memory::use();
    ASSERT_GT(before.capacity, 0u);
    if (locking_allowed(before.capacity)) {
        EXPECT_TRUE(before.locked);
    }

    // Loaded as the programs load it: the file's text is read into the region too.
    auto key = load_wallet_key("dane");
    ASSERT_TRUE(key.has_value()) << key.error();
    EXPECT_TRUE(secret_memory::holds(key->ed_seed().data()));
    EXPECT_TRUE(secret_memory::holds(key->mldsa_sk().data()));

    const auto sig = sign_transfer(*key, message());
    ASSERT_TRUE(sig.has_value()) << sig.error();
    const auto after = secret_memory::use();
    EXPECT_EQ(after.from_heap, before.from_heap) << "a holder did not fit the locked pages";
    // Only the key's parts are still given out; the region had room to spare.
    EXPECT_EQ(after.in_use, before.in_use + 4096);
    EXPECT_LT(after.peak, after.capacity);
    std::printf("secret memory: %zu of %zu bytes at the most, locked: %d\n", after.peak, after.capacity,
                after.locked);

    // A moved key hands over its parts where they are.
    const std::uint8_t* seed = key->ed_seed().data();
    WalletKey moved(std::move(*key));
    EXPECT_EQ(moved.ed_seed().data(), seed);
}

// More than the region holds at once: the blocks beyond its room come from the
// heap, are used and given back alike, and the region is whole again after.
TEST(SecretMemory, AFullRegionFallsBackToTheHeap) {
    const auto before = secret_memory::use();
    std::vector<WipedBytes> held;
    for (std::size_t total = 0; total <= before.capacity; total += 10000) {
        held.emplace_back(10000);
        held.back().span()[9999] = 1;
    }
    EXPECT_GT(secret_memory::use().from_heap, before.from_heap);
    EXPECT_FALSE(secret_memory::holds(held.back().data()));
    held.clear();
    EXPECT_EQ(secret_memory::use().in_use, before.in_use);
}

// Signers on several threads share the region; every signature verifies.
TEST(SecretMemory, ThreadsSignAtOnce) {
    const test::TestKeyParts parts(0x22);
    const WalletKey key = parts.key();
    const PublicKeys pk = public_keys(key);
    std::vector<std::thread> threads;
    std::vector<int> verified(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                const auto sig = sign_transfer(key, message());
                verified[t] += sig && mldsa65::verify(pk.pq_pub.data(), message(),
                                                      {reinterpret_cast<const std::uint8_t*>(MLDSA_CONTEXT), 8},
                                                      sig->pq_podpis);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(verified, std::vector<int>(4, 5));
}

#if defined(__linux__)
// After protect_process the process is not dumpable, may write no core file, and
// its locked memory (VmLck) covers the region.
TEST(SecretMemory, ProtectProcessClosesTheProcess) {
    ASSERT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
    const ProcessProtection done = protect_process();
    EXPECT_TRUE(done.closed_to_others);
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    rlimit core{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    EXPECT_EQ(core.rlim_cur, 0u);
    const auto use = secret_memory::use();
    if (!locking_allowed(use.capacity)) GTEST_SKIP() << "RLIMIT_MEMLOCK is below the region";
    EXPECT_TRUE(done.secrets_locked);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer replaces mlock with a call that locks nothing.
    GTEST_SKIP() << "mlock locks nothing under AddressSanitizer";
#endif
    std::ifstream status("/proc/self/status");
    std::string line;
    std::size_t locked_kb = 0;
    while (std::getline(status, line))
        if (line.starts_with("VmLck:")) locked_kb = std::stoul(line.substr(6));
    EXPECT_GE(locked_kb * 1024, use.capacity);
}
#endif

}  // namespace
}  // namespace morvo
