#pragma once

// An object known to live on the heap, the only kind that takes a finaliser or a weak
// reference. A block is a shared handle made by `create`; when its last owner goes, each hook
// registered with `on_release` gets a fresh handle to the object, itself a block, and the
// object is freed once every such handle has gone with no hook left on it. A null pointer is
// the one value that is not a block.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Heap_block {

template <typename T>
using t = std::shared_ptr<T>;

namespace detail {
template <typename T>
struct hooks {
    std::mutex m;
    std::vector<std::function<void(std::shared_ptr<T>)>> fs;
};
// Hands the object to the hooks where the last owner goes, on whichever thread that is; the
// hooks must not raise. The handle they get is a block again, so a hook may register another
// hook on it; the object is freed once its last owner goes with no hook left.
template <typename T>
struct releaser {
    std::shared_ptr<hooks<T>> h;
    void operator()(T* p) const noexcept {
        std::vector<std::function<void(std::shared_ptr<T>)>> fs;
        {
            std::lock_guard lock(h->m);
            fs.swap(h->fs);
        }
        if (fs.empty()) {
            delete p;
            return;
        }
        std::shared_ptr<T> fresh(p, *this);
        for (auto& f : fs) {
            f(fresh);
        }
    }
};
}  // namespace detail

template <typename T>
bool is_ok(const std::unique_ptr<T>& v) {
    return v != nullptr;
}
// The object as a block, or none for a null pointer.
template <typename T>
std::optional<t<T>> create(std::unique_ptr<T> v) {
    if (!v) {
        return std::nullopt;
    }
    return t<T>(v.release(), detail::releaser<T>{std::make_shared<detail::hooks<T>>()});
}
// Raises Failure "Heap_block.create_exn called with non heap block" for a null pointer.
template <typename T>
t<T> create_exn(std::unique_ptr<T> v) {
    std::optional<t<T>> b = create(std::move(v));
    if (!b) {
        throw parenlib::Failure("Heap_block.create_exn called with non heap block");
    }
    return std::move(*b);
}
// The very object `create` received.
template <typename T>
T& value(const t<T>& b) {
    return *b;
}

// Registers `f` to receive a fresh handle once the last owner of `b` goes. Raises
// Invalid_argument for a handle that `create` did not make. `f` must not raise: it runs where
// the last owner goes.
template <typename T>
void on_release(const t<T>& b, std::function<void(std::shared_ptr<T>)> f) {
    const auto* r = std::get_deleter<detail::releaser<T>>(b);
    if (r == nullptr) {
        throw parenlib::Invalid_argument("Heap_block.on_release: not a heap block");
    }
    std::lock_guard lock(r->h->m);
    r->h->fs.push_back(std::move(f));
}

template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<T>& b) {
    return sexp_of_value(value(b));
}

}  // namespace plinth::Heap_block
