#pragma once

// Fixed-length arrays whose slots refer to heap blocks without keeping them alive: a slot
// reads as empty once its block's last owner has gone.

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "base/plinth/lib/system/heap_block.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth::Plinth_weak {

template <typename T>
struct t {
    std::vector<std::weak_ptr<T>> slots;
};

namespace detail {
[[noreturn]] void invalid(const char* op);
// The largest number of slots an array may have.
int64_t max_length();
template <typename T>
void check_index(const t<T>& a, int64_t i, const char* op) {
    if (i < 0 || i >= static_cast<int64_t>(a.slots.size())) {
        invalid(op);
    }
}
}  // namespace detail

// An array of n empty slots; Invalid_argument "Weak.create" for a negative or huge n.
template <typename T>
t<T> create(int64_t n) {
    if (n < 0 || n > detail::max_length()) {
        detail::invalid("Weak.create");
    }
    return t<T>{std::vector<std::weak_ptr<T>>(static_cast<size_t>(n))};
}

template <typename T>
int64_t length(const t<T>& a) {
    return static_cast<int64_t>(a.slots.size());
}

// Holds `b` in slot i, or empties it for none; Invalid_argument "Weak.set" outside the array.
template <typename T>
void set(t<T>& a, int64_t i, const std::type_identity_t<std::optional<Heap_block::t<T>>>& b) {
    detail::check_index(a, i, "Weak.set");
    a.slots[static_cast<size_t>(i)] = b ? std::weak_ptr<T>(*b) : std::weak_ptr<T>();
}

// The block in slot i while it has an owner; Invalid_argument "Weak.get" outside the array.
template <typename T>
std::optional<Heap_block::t<T>> get(const t<T>& a, int64_t i) {
    detail::check_index(a, i, "Weak.get");
    if (Heap_block::t<T> b = a.slots[static_cast<size_t>(i)].lock()) {
        return b;
    }
    return std::nullopt;
}

// The slots as read one by one, each in the option form.
template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<T>& a) {
    std::vector<std::optional<Heap_block::t<T>>> snapshot;
    snapshot.reserve(a.slots.size());
    for (int64_t i = 0; i < length(a); ++i) {
        snapshot.push_back(get(a, i));
    }
    parenlib::Sexp::items_t items;
    for (const auto& b : snapshot) {
        items.push_back(parenlib::Conv::sexp_of_option(
            [&](const Heap_block::t<T>& x) { return Heap_block::sexp_of_t(sexp_of_value, x); }, b));
    }
    return parenlib::Sexp::list(std::move(items));
}

}  // namespace plinth::Plinth_weak
