// Wiping secrets: the one way the library overwrites secret bytes with zeros,
// and the holders that do it when they go out of scope, on every way out. The
// holders keep their bytes in the process's secret memory (secret_memory.h):
// pages locked in RAM, so never written to swap, and left out of core dumps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include <sodium.h>

namespace morvo {

// Overwrites n bytes at p with zeros. sodium_memzero, because the compiler may
// drop a plain memset of memory that is freed or goes out of scope right after.
inline void wipe(void* p, std::size_t n) noexcept { sodium_memzero(p, n); }

namespace secret_memory {
// Every block is aligned to this many bytes.
inline constexpr std::size_t ALIGNMENT = 64;
// size zeroed bytes from the secret memory's locked pages, or from the heap
// when they have no room left (the bytes are then wiped all the same, only not
// locked). Throws std::bad_alloc when neither has room.
[[nodiscard]] void* allocate(std::size_t size);
// Gives back a block of allocate, which the caller has wiped. Accepts nullptr.
void release(void* p) noexcept;
}  // namespace secret_memory

// A value holding secret bytes, in secret memory, wiped when it goes out of scope.
template <class T>
class Wiped {
public:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);
    static_assert(alignof(T) <= secret_memory::ALIGNMENT);
    Wiped() : v_(static_cast<T*>(secret_memory::allocate(sizeof(T)))) {}
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
    ~Wiped() {
        wipe(v_, sizeof(T));
        secret_memory::release(v_);
    }

    T& operator*() { return *v_; }
    const T& operator*() const { return *v_; }
    T* operator->() { return v_; }
    const T* operator->() const { return v_; }
    T& get() { return *v_; }
    const T& get() const { return *v_; }

private:
    T* v_;
};

// Secret bytes whose number is known only at run time, in secret memory, wiped
// when they go. A moved-from holder is empty.
class WipedBytes {
public:
    explicit WipedBytes(std::size_t size)
        : bytes_(size == 0 ? nullptr : static_cast<std::uint8_t*>(secret_memory::allocate(size))), size_(size) {}
    WipedBytes(WipedBytes&& other) noexcept
        : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    WipedBytes& operator=(WipedBytes&& other) noexcept {
        if (this != &other) {
            WipedBytes gone(std::move(*this));  // wiped and given back as it goes
            bytes_ = std::exchange(other.bytes_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() {
        if (bytes_ == nullptr) return;
        wipe(bytes_, size_);
        secret_memory::release(bytes_);
    }
    std::span<std::uint8_t> span() { return {bytes_, size_}; }
    const std::uint8_t* data() const { return bytes_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* bytes_;
    std::size_t size_;
};

}  // namespace morvo
