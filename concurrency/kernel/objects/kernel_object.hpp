#pragma once

// The base of the scheduler's objects (ivar cells, handlers, contexts, monitors): an intrusive
// reference count that is not atomic, since kernel objects are touched only under the
// scheduler lock. Memory comes from the per-thread node pools. Releasing the last reference
// never recurses: an object whose destruction releases others (a stream cell holding the next
// cell, a handler holding an ivar) queues them and the outermost release frees them in a loop,
// so chains of any length are freed in constant stack space.
//
// Another thread may therefore move a `ref` but never copy or drop a non-null one: the
// scheduler's entry points for other threads keep kernel values in holders whose last release
// happens under the lock.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/sexp/core/small_pool.hpp"

namespace nimbic::Kernel_object {

class t {
public:
    t() noexcept = default;
    t(const t&) = delete;
    t& operator=(const t&) = delete;
    virtual ~t() = default;

    void retain() const noexcept { ++refs_; }
    void release() const noexcept {
        if (--refs_ == 0) {
            destroy(const_cast<t*>(this));
        }
    }
    uint32_t refs() const noexcept { return static_cast<uint32_t>(refs_); }

    static void* operator new(std::size_t size) { return parenlib::Small_pool::allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept {
        parenlib::Small_pool::deallocate(p, size);
    }

private:
    static void destroy(t* o) noexcept;
    // While the object waits for destruction its count, then zero, holds the link to the
    // next waiting object, which spares every object a field.
    mutable uintptr_t refs_ = 0;
};

// An owning pointer to a kernel object. It holds the object as a `Kernel_object::t`, so a
// reference to a type that is only declared can be copied and dropped; reaching the object
// needs the full type.
template <typename T>
class ref {
public:
    ref() noexcept = default;
    ref(std::nullptr_t) noexcept {}
    explicit ref(T* p) noexcept : p_(p) {
        if (p_) {
            p_->retain();
        }
    }
    template <typename U>
    ref(const ref<U>& o) noexcept : ref(static_cast<T*>(o.get())) {}
    template <typename U>
    ref(ref<U>&& o) noexcept : p_(static_cast<T*>(o.detach())) {}
    ref(const ref& o) noexcept : p_(o.p_) {
        if (p_) {
            p_->retain();
        }
    }
    ref(ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ref& operator=(const ref& o) noexcept {
        if (p_ != o.p_) {  // also spares the queues' empty fillers any count traffic
            ref(o).swap(*this);
        }
        return *this;
    }
    ref& operator=(ref&& o) noexcept {
        const t* old = std::exchange(p_, std::exchange(o.p_, nullptr));
        if (old) {
            old->release();
        }
        return *this;
    }
    void swap(ref& o) noexcept { std::swap(p_, o.p_); }
    ~ref() {
        if (p_) {
            p_->release();
        }
    }
    // Takes over a reference the caller owned.
    static ref adopt(T* p) noexcept {
        ref r;
        r.p_ = p;
        return r;
    }
    // Hands the reference over to the caller, who owns it from then on.
    T* detach() noexcept { return static_cast<T*>(const_cast<t*>(std::exchange(p_, nullptr))); }
    T* get() const noexcept { return static_cast<T*>(const_cast<t*>(p_)); }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool operator==(const ref& o) const noexcept { return p_ == o.p_; }

private:
    const t* p_ = nullptr;
};

template <typename T, typename... Args>
ref<T> make(Args&&... args) {
    return ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace nimbic::Kernel_object
