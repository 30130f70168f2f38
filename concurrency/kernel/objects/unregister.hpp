#pragma once

// The removal function of a removable handler: calling it removes the handler. It is a plain
// record of two kernel objects and a function over them, so handing one out allocates nothing.

#include <utility>

#include "concurrency/kernel/objects/kernel_object.hpp"

namespace nimbic::Unregister {

class t {
public:
    using fn = void (*)(Kernel_object::t*, Kernel_object::t*);
    t() noexcept = default;
    t(fn f, Kernel_object::ref<Kernel_object::t> a, Kernel_object::ref<Kernel_object::t> b)
        : f_(f), a_(std::move(a)), b_(std::move(b)) {}
    void operator()() const {
        if (f_) {
            f_(a_.get(), b_.get());
        }
    }

private:
    fn f_ = nullptr;
    Kernel_object::ref<Kernel_object::t> a_;
    Kernel_object::ref<Kernel_object::t> b_;
};

inline t noop() {
    return t();
}

namespace detail {
template <typename F>
struct holder final : Kernel_object::t {
    explicit holder(F f) : f(std::move(f)) {}
    F f;
};
}  // namespace detail

// `f` as a removal function.
template <typename F>
t create(F f) {
    return t(
        [](Kernel_object::t* a, Kernel_object::t*) { static_cast<detail::holder<F>*>(a)->f(); },
        Kernel_object::make<detail::holder<F>>(std::move(f)), nullptr);
}

inline void unregister(const t& u) {
    u();
}

}  // namespace nimbic::Unregister
