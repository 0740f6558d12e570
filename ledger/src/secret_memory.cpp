// The secret memory: one region of pages, locked in RAM and left out of core
// dumps, mapped once for the life of the process and handed out in blocks to
// the key and to the holders of wiped.h. One region kept for good, because
// mapping and locking pages per signature would cost several system calls each
// time. The blocks are placed first-fit in offset order; a process holds a
// dozen at most at once, so a short sorted table is all the bookkeeping needed.
#include "ledger/secret_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "platform.h"

namespace morvo {

namespace secret_memory {

namespace {

// Room for the key loaded at start (4 KiB), what is left between the blocks a
// key load frees, and the largest set of holders alive at once, a signature's
// (about 92 KiB: the decoded key, its NTT form and one attempt's working values);
// small enough that the system's default limit on locked memory takes it.
constexpr std::size_t REGION_BYTES = std::size_t{128} << 10;
constexpr std::size_t MAX_BLOCKS = 64;

class Region {
public:
    Region() : pages_(platform::map_secret_pages(REGION_BYTES)) {}

    void* allocate(std::size_t size) {
        const std::size_t rounded = (size + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
        {
            const std::lock_guard guard(mutex_);
            largest_ = std::max(largest_, size);
            if (void* p = take(rounded)) return p;
            ++from_heap_;
        }
        void* p = ::operator new(rounded, std::align_val_t{ALIGNMENT});
        std::memset(p, 0, rounded);
        return p;
    }

    void release(void* p) noexcept {
        if (p == nullptr) return;
        if (!holds(p)) {
            ::operator delete(p, std::align_val_t{ALIGNMENT});
            return;
        }
        const std::size_t offset = static_cast<std::size_t>(static_cast<std::uint8_t*>(p) - base());
        const std::lock_guard guard(mutex_);
        Block* end = blocks_ + count_;
        Block* b = std::find_if(blocks_, end, [offset](const Block& x) { return x.offset == offset; });
        if (b == end) return;
        in_use_ -= b->size;
        std::copy(b + 1, end, b);
        --count_;
    }

    bool holds(const void* p) const noexcept {
        const auto* q = static_cast<const std::uint8_t*>(p);
        return base() != nullptr && q >= base() && q < base() + REGION_BYTES;
    }

    Use use() {
        const std::lock_guard guard(mutex_);
        return {pages_.locked, pages_.base != nullptr ? REGION_BYTES : 0, in_use_, peak_, from_heap_, largest_};
    }

private:
    struct Block {
        std::size_t offset;
        std::size_t size;
    };

    std::uint8_t* base() const noexcept { return static_cast<std::uint8_t*>(pages_.base); }

    // The first gap of `size` bytes between the blocks, or nullptr. The bytes
    // there are zero: the region starts zeroed and every block is wiped before
    // it is given back.
    void* take(std::size_t size) {
        if (base() == nullptr || count_ == MAX_BLOCKS || size > REGION_BYTES) return nullptr;
        std::size_t at = 0;
        std::size_t i = 0;
        for (; i < count_; ++i) {
            if (blocks_[i].offset - at >= size) break;
            at = blocks_[i].offset + blocks_[i].size;
        }
        if (i == count_ && REGION_BYTES - at < size) return nullptr;
        std::copy_backward(blocks_ + i, blocks_ + count_, blocks_ + count_ + 1);
        blocks_[i] = {at, size};
        ++count_;
        in_use_ += size;
        peak_ = std::max(peak_, in_use_);
        return base() + at;
    }

    std::mutex mutex_;
    const platform::SecretPages pages_;
    Block blocks_[MAX_BLOCKS];  // sorted by offset
    std::size_t count_ = 0;
    std::size_t in_use_ = 0;
    std::size_t peak_ = 0;
    std::size_t from_heap_ = 0;
    std::size_t largest_ = 0;
};

// Made on first use, in static storage, and never destroyed: holders that go at
// exit, after other static objects, still give their blocks back to it.
Region& region() {
    alignas(Region) static unsigned char storage[sizeof(Region)];
    static Region* const made = new (storage) Region;
    return *made;
}

}  // namespace

void* allocate(std::size_t size) { return region().allocate(size); }

void release(void* p) noexcept { region().release(p); }

Use use() noexcept { return region().use(); }

bool holds(const void* p) noexcept { return region().holds(p); }

}  // namespace secret_memory

ProcessProtection protect_process() noexcept {
    ProcessProtection done;
    done.closed_to_others = platform::close_process_memory();
    done.secrets_locked = secret_memory::use().locked;
    return done;
}

}  // namespace morvo
