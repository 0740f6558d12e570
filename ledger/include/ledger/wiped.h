// Wiping secrets: the one way the library overwrites secret bytes with zeros,
// and the holders that do it when they go out of scope, on every way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include <sodium.h>

namespace morvo {

// Overwrites n bytes at p with zeros. sodium_memzero, because the compiler may
// drop a plain memset of memory that is freed or goes out of scope right after.
inline void wipe(void* p, std::size_t n) noexcept { sodium_memzero(p, n); }

// A value holding secret bytes, wiped when it goes out of scope.

template <class T>
class Wiped {
public:
    static_assert(std::is_trivially_copyable_v<T>);
    Wiped() = default;
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
    ~Wiped() { wipe(&v_, sizeof(T)); }

    T& operator*() { return v_; }
    const T& operator*() const { return v_; }
    T* operator->() { return &v_; }
    const T* operator->() const { return &v_; }
    T& get() { return v_; }
    const T& get() const { return v_; }

private:
    T v_{};
};

// Secret bytes whose number is known only at run time, wiped when they go.
class WipedBytes {
public:
    explicit WipedBytes(std::size_t size) : bytes_(size) {}
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() { wipe(bytes_.data(), bytes_.size()); }
    std::span<std::uint8_t> span() { return bytes_; }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace morvo
