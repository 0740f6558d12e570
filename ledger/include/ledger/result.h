// Value-or-error for the whole library: std::expected<T, std::string> with a
// one-line English error text. clang 14 (used only for the fuzz build) cannot
// instantiate libstdc++'s std::expected, so it gets a minimal stand-in with the
// same surface.
#pragma once

#include <string>
#include <utility>
#include <version>

#if defined(__cpp_lib_expected)
#include <expected>

namespace morvo {
// Used when the standard library provides std::expected: std::unexpected<std::string> then
// converts into a Result of any value type, just as Failure does below.
template <class T>
using Result = std::expected<T, std::string>;
using Failure = std::unexpected<std::string>;
}  // namespace morvo

#else
#include <new>
#include <type_traits>

namespace morvo {

// Carries an error text until it is converted into a Result; the rvalue error() moves the text out
// instead of copying it.
class Failure {
public:
    explicit Failure(std::string e) : e_(std::move(e)) {}
    const std::string& error() const& { return e_; }
    std::string&& error() && { return std::move(e_); }

private:
    std::string e_;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(const T& v) : ok_(true) { new (&v_) T(v); }
    Result(T&& v) : ok_(true) { new (&v_) T(std::move(v)); }
    // Lets any argument T can be built from, such as a string literal for Result<std::string>,
    // make a success; Result and Failure are excluded so that they reach the copy, move and error
    // constructors.
    template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                !std::is_same_v<std::decay_t<U>, Result> &&
                                                !std::is_same_v<std::decay_t<U>, Failure>>>
    Result(U&& u) : ok_(true) { new (&v_) T(std::forward<U>(u)); }
    template <class... Args>
    explicit Result(std::in_place_t, Args&&... args) : ok_(true) {
        new (&v_) T(std::forward<Args>(args)...);
    }
    Result(Failure f) : ok_(false) { new (&e_) std::string(std::move(f).error()); }
    Result(const Result& o) : ok_(o.ok_) {
        if (ok_) new (&v_) T(o.v_); else new (&e_) std::string(o.e_);
    }
    Result(Result&& o) : ok_(o.ok_) {
        if (ok_) new (&v_) T(std::move(o.v_)); else new (&e_) std::string(std::move(o.e_));
    }
    // Takes o by value, so this one operator serves both copy and move assignment, and assigning a
    // Result to itself is harmless: the old member is destroyed, then rebuilt from o.
    Result& operator=(Result o) {
        this->~Result();
        new (this) Result(std::move(o));
        return *this;
    }
    // ok_ tells which member of the union is alive, so only that one is destroyed.
    ~Result() { if (ok_) v_.~T(); else e_.~basic_string(); }

    bool has_value() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // No accessor checks ok_: callers test has_value() or operator bool first.
    T& operator*() & { return v_; }
    const T& operator*() const& { return v_; }
    T&& operator*() && { return std::move(v_); }
    T* operator->() { return &v_; }
    const T* operator->() const { return &v_; }
    T& value() & { return v_; }
    const T& value() const& { return v_; }
    T&& value() && { return std::move(v_); }
    const std::string& error() const& { return e_; }
    std::string&& error() && { return std::move(e_); }

private:
    bool ok_;
    // A union, so T needs no default constructor; each constructor places exactly one member.
    union { T v_; std::string e_; };
};

template <>
class [[nodiscard]] Result<void> {
public:
    // A default-constructed Result<void> is a success with an empty error text.
    Result() = default;
    Result(Failure f) : ok_(false), e_(std::move(f).error()) {}
    bool has_value() const { return ok_; }
    explicit operator bool() const { return ok_; }
    void operator*() const {}
    void value() const {}
    const std::string& error() const& { return e_; }
    std::string&& error() && { return std::move(e_); }

private:
    bool ok_ = true;
    std::string e_;
};

}  // namespace morvo
#endif

namespace morvo {
// The one way an operation reports failure: `return fail("text");`.
inline Failure fail(std::string text) { return Failure(std::move(text)); }
}  // namespace morvo
