// The global operator new and operator delete of the Windows programs: memory
// freed is kept for reuse instead of being given back to the system.
//
// Windows' heap returns freed memory (large blocks are released, the free tail of
// a heap segment is decommitted), so a program that loads the chain again and
// again (the wallet refreshes its view whenever stan.json changes) would fault in
// fresh pages on every load, a few thousand of them for a long chain. Here small
// blocks go back to a free list of their size class and large blocks to a small
// cache, and the pages stay mapped.
//
// Only operator new(std::size_t) and operator delete(void*) (with its sized form)
// are replaced: libstdc++'s array, nothrow and sized forms call them. The aligned
// forms keep their own aligned allocation, which frees through its own call.
#include <cstddef>
#include <cstdint>
#include <new>

#include <windows.h>

// Named in the library's link options, so that every program linking the library
// takes this file's operators even where its own code calls no operator new
// before the library is searched.
extern "C" const char morvo_allocation_windows = 0;

namespace {

// Every block starts with this header, which keeps the user's memory 16-byte
// aligned and tells operator delete where the block goes back to.
struct Header {
    std::size_t size_class;  // LARGE for a block mapped on its own
    std::size_t bytes;       // a large block's whole mapping, header included
};
static_assert(sizeof(Header) == 16);

// Size classes: 16 to 128 bytes in steps of 16, then four steps per power of two
// up to 32 KiB, so a block is at most 15 bytes, or a quarter, larger than the
// request.
constexpr std::size_t SMALL_LIMIT = 32 * 1024;
constexpr std::size_t CLASSES = 8 + 4 * 8;  // eight to 128, then four per power of two
constexpr std::size_t LARGE = CLASSES;

constexpr unsigned highest_bit(std::size_t n) { return 63u - static_cast<unsigned>(__builtin_clzll(n)); }

constexpr std::size_t class_of(std::size_t n) {
    if (n <= 128) return n == 0 ? 0 : (n - 1) / 16;
    const unsigned power = highest_bit(n - 1);  // 2^power < n <= 2^(power + 1)
    return 8 + 4 * (power - 7) + (((n - 1) >> (power - 2)) & 3);
}

constexpr std::size_t class_bytes(std::size_t c) {
    if (c < 8) return 16 * (c + 1);
    const unsigned power = 7 + static_cast<unsigned>(c - 8) / 4;
    return (5 + (c - 8) % 4) << (power - 2);
}

static_assert(class_of(SMALL_LIMIT) == CLASSES - 1 && class_bytes(CLASSES - 1) == SMALL_LIMIT);
static_assert(class_bytes(class_of(129)) == 160 && class_bytes(class_of(161)) == 192);

// New small blocks are carved from chunks that are never released.
constexpr std::size_t CHUNK_BYTES = 1 << 20;

// Freed large blocks kept for reuse; a block serves a request of at least half
// its size, so a small request does not pin a much larger block.
constexpr std::size_t CACHED_BLOCKS = 8;
constexpr std::size_t CACHED_BYTES_MAX = std::size_t{512} << 20;
constexpr std::size_t PAGE = 4096;

struct FreeBlock {
    FreeBlock* next;
};

struct CachedBlock {
    void* base;
    std::size_t bytes;
};

// All state is zero or constant-initialised: operator new runs during the static
// initialisation of other objects, before any constructor of this file could.
SRWLOCK lock = SRWLOCK_INIT;
FreeBlock* free_lists[CLASSES];
char* chunk_next;
char* chunk_end;
CachedBlock cache[CACHED_BLOCKS];
std::size_t cached_count;
std::size_t cached_bytes;

class Locked {
public:
    Locked() { ::AcquireSRWLockExclusive(&lock); }
    ~Locked() { ::ReleaseSRWLockExclusive(&lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

void* map(std::size_t bytes) { return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }
void unmap(void* base) { ::VirtualFree(base, 0, MEM_RELEASE); }

// Gives the cached large blocks back to the system, for a request that found no room.
void drop_cache() {
    for (std::size_t i = 0; i < cached_count; ++i) unmap(cache[i].base);
    cached_count = 0;
    cached_bytes = 0;
}

void* user_memory(void* block, std::size_t size_class, std::size_t bytes) {
    auto* header = static_cast<Header*>(block);
    header->size_class = size_class;
    header->bytes = bytes;
    return header + 1;
}

// A free small block keeps its header; the link to the next one lies in the
// block's user memory.
void* take_small(std::size_t c) {
    Locked held;
    if (FreeBlock* block = free_lists[c]) {
        free_lists[c] = block->next;
        return block;
    }
    const std::size_t bytes = sizeof(Header) + class_bytes(c);
    if (static_cast<std::size_t>(chunk_end - chunk_next) < bytes) {
        // The rest of the old chunk, less than one block, is left unused.
        void* chunk = map(CHUNK_BYTES);
        if (chunk == nullptr) {
            drop_cache();
            chunk = map(CHUNK_BYTES);
            if (chunk == nullptr) return nullptr;
        }
        chunk_next = static_cast<char*>(chunk);
        chunk_end = chunk_next + CHUNK_BYTES;
    }
    void* block = chunk_next;
    chunk_next += bytes;
    return user_memory(block, c, 0);
}

void* take_large(std::size_t bytes) {
    {
        Locked held;
        // The smallest cached block that fits and is at most twice the request.
        std::size_t best = cached_count;
        for (std::size_t i = 0; i < cached_count; ++i) {
            const std::size_t have = cache[i].bytes;
            if (have >= bytes && have / 2 <= bytes && (best == cached_count || have < cache[best].bytes)) best = i;
        }
        if (best != cached_count) {
            const CachedBlock found = cache[best];
            cache[best] = cache[--cached_count];
            cached_bytes -= found.bytes;
            return user_memory(found.base, LARGE, found.bytes);
        }
    }
    void* base = map(bytes);
    if (base == nullptr) {
        {
            Locked held;
            drop_cache();
        }
        base = map(bytes);
        if (base == nullptr) return nullptr;
    }
    return user_memory(base, LARGE, bytes);
}

// Keeps a freed large block, in place of the smallest one cached when the cache
// is full: refilling a large block costs one page fault per page, so the largest
// are the ones worth keeping.
void give_back_large(void* base, std::size_t bytes) {
    if (bytes > CACHED_BYTES_MAX) {
        unmap(base);
        return;
    }
    void* dropped = base;
    {
        Locked held;
        while (cached_count > 0 && (cached_count == CACHED_BLOCKS || cached_bytes + bytes > CACHED_BYTES_MAX)) {
            std::size_t smallest = 0;
            for (std::size_t i = 1; i < cached_count; ++i)
                if (cache[i].bytes < cache[smallest].bytes) smallest = i;
            if (cache[smallest].bytes >= bytes) break;
            unmap(cache[smallest].base);
            cached_bytes -= cache[smallest].bytes;
            cache[smallest] = cache[--cached_count];
        }
        if (cached_count < CACHED_BLOCKS && cached_bytes + bytes <= CACHED_BYTES_MAX) {
            cache[cached_count++] = {base, bytes};
            cached_bytes += bytes;
            dropped = nullptr;
        }
    }
    if (dropped != nullptr) unmap(dropped);
}

void* allocate(std::size_t n) {
    if (n <= SMALL_LIMIT) return take_small(class_of(n));
    if (n > SIZE_MAX - sizeof(Header) - PAGE) return nullptr;
    return take_large((n + sizeof(Header) + PAGE - 1) / PAGE * PAGE);
}

}  // namespace

void* operator new(std::size_t n) {
    for (;;) {
        if (void* p = allocate(n)) return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    Header* header = static_cast<Header*>(p) - 1;
    if (header->size_class == LARGE) {
        give_back_large(header, header->bytes);
        return;
    }
    auto* block = static_cast<FreeBlock*>(p);
    const std::size_t c = header->size_class;
    Locked held;
    block->next = free_lists[c];
    free_lists[c] = block;
}

void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
