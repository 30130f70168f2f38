#pragma once

// Counted references to objects that may hold references to others of their kind, directly or
// inside closures: the cells of lazy values, the nodes and functions of lazy sequences, the
// functions of pull iterators. Counts are atomic, so references may be shared between threads.
//
// The last release never recurses: an object whose count falls to zero while another is being
// destroyed on the same thread waits in a list (linked through its dead count) that the
// outermost release empties in a loop. So a chain of any length, however it is linked, is freed
// in constant stack, and nothing is allocated to free it. Objects come from the small-block
// pool: chains make and drop many of them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "base/sexp/core/small_pool.hpp"

namespace plinth_extended::detail::Chain_ref {

// The base of every counted object; made with a count of one by `ref<T>::make`.
class object {
public:
    object() noexcept = default;
    object(const object&) = delete;
    object& operator=(const object&) = delete;
    virtual ~object() = default;

    static void* operator new(std::size_t bytes) { return parenlib::Small_pool::allocate(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept {
        parenlib::Small_pool::deallocate(p, bytes);
    }
    // The pool does not serve over-aligned objects.
    static void* operator new(std::size_t bytes, std::align_val_t a) {
        return ::operator new(bytes, a);
    }
    static void operator delete(void* p, std::size_t bytes, std::align_val_t a) noexcept {
        ::operator delete(p, bytes, a);
    }

    // Whether the caller's reference is the only one. A count of one cannot grow under the
    // caller: nobody else holds a reference to copy.
    bool unique() const noexcept { return refs_.load(std::memory_order_acquire) == 1; }

private:
    friend void retain(const object* p) noexcept;
    friend void release(const object* p) noexcept;
    // The count while alive; once dead and waiting, the next object waiting.
    mutable std::atomic<uintptr_t> refs_{1};
};

inline void retain(const object* p) noexcept {
    if (p != nullptr) {
        p->refs_.fetch_add(1, std::memory_order_relaxed);
    }
}
// Drops one reference to `p` (null is nothing) and destroys what no longer has one.
void release(const object* p) noexcept;

// One counted reference to a `T` (derived from `object`, possibly const), or null.
template <typename T>
class ref {
public:
    ref() noexcept = default;
    ref(const ref& o) noexcept : p_(o.p_) { retain(p_); }
    ref(ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> ref(ref<U> o)
    noexcept : p_(o.leak()) {}
    ref& operator=(ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ref() { release(p_); }

    // A new `U` (by default `T`) from `args`, held by the one reference returned.
    template <typename U = std::remove_const_t<T>, typename... Args>
    static ref make(Args&&... args) {
        return ref(new U(std::forward<Args>(args)...));
    }
    // A further reference to an object that some reference already holds.
    static ref share(T* p) noexcept {
        retain(p);
        return ref(p);
    }
    // The object of `o`, which the caller knows to be a `T`.
    template <typename U>
    static ref downcast(ref<U> o) noexcept {
        return ref(static_cast<T*>(o.leak()));
    }

    T* get() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    T* operator->() const noexcept { return p_; }

    // Gives up the reference without dropping it.
    T* leak() noexcept { return std::exchange(p_, nullptr); }

private:
    explicit ref(T* p) noexcept : p_(p) {}
    T* p_ = nullptr;
};

}  // namespace plinth_extended::detail::Chain_ref
