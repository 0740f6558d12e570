// A value holding secret bytes that is overwritten with zeros when it goes out of
// scope, on every way out, an exception included.
#pragma once

#include <type_traits>

#include <sodium.h>

namespace morvo {

template <class T>
class Wiped {
public:
    static_assert(std::is_trivially_copyable_v<T>);
    Wiped() = default;
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
    // sodium_memzero, because the compiler may drop a plain memset of a dying object.
    ~Wiped() { sodium_memzero(&v_, sizeof(T)); }

    T& operator*() { return v_; }
    const T& operator*() const { return v_; }
    T* operator->() { return &v_; }
    const T* operator->() const { return &v_; }
    T& get() { return v_; }
    const T& get() const { return v_; }

private:
    T v_{};
};

}  // namespace morvo
