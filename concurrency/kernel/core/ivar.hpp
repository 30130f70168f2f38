#pragma once

// Ivars, the write ends of deferred computations, and deferreds, their read views: both are
// a reference to one raw cell, so converting between them costs nothing.

#include <optional>
#include <utility>

#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/core/raw_ivar.hpp"

namespace nimbic::Deferred {
template <typename T>
struct t {
    Raw_ivar::t<T> raw;
};
}  // namespace nimbic::Deferred

namespace nimbic::Ivar {

template <typename T>
struct t {
    Raw_ivar::t<T> raw;
};

template <typename T>
t<T> create() {
    return {Raw_ivar::create<T>()};
}
template <typename T>
t<std::decay_t<T>> create_full(T&& v) {
    return {Raw_ivar::create_full<std::decay_t<T>>(std::forward<T>(v))};
}
template <typename T>
t<T> of_raw(Raw_ivar::t<T> r) {
    return {std::move(r)};
}
template <typename T>
const Raw_ivar::t<T>& to_raw(const t<T>& i) {
    return i.raw;
}
// Raises "Ivar.fill of full ivar" when full; the ivar keeps its value.
template <typename T>
void fill(const t<T>& i, std::type_identity_t<T> v) {
    i.raw->fill(std::move(v));
}
template <typename T>
bool is_full(const t<T>& i) {
    return i.raw->is_full();
}
template <typename T>
bool is_empty(const t<T>& i) {
    return !is_full(i);
}
template <typename T>
void fill_if_empty(const t<T>& i, std::type_identity_t<T> v) {
    if (is_empty(i)) {
        fill(i, std::move(v));
    }
}
template <typename T>
std::optional<T> peek(const t<T>& i) {
    return i.raw->peek();
}
template <typename T>
Deferred::t<T> read(const t<T>& i) {
    return {i.raw};
}
// Identity of the ivars (not of their ends).
template <typename T>
bool equal(const t<T>& a, const t<T>& b) noexcept {
    return a.raw == b.raw;
}
template <typename T, typename F>
void upon(const t<T>& i, F f) {
    Raw_ivar::upon(i.raw, std::move(f));
}
// `upon'`: the same, returning a removal handle.
template <typename T, typename F>
Unregister::t upon_(const t<T>& i, F f) {
    return Raw_ivar::upon_removable(i.raw, std::move(f));
}
template <typename T>
Unregister::t install_removable_handler(const t<T>& i, const Raw_handler::t<T>& h) {
    return Raw_ivar::install_removable_handler(i.raw, h);
}
// Makes `other` stand for `result`: `other` becomes an indirection and its waiting handlers
// join `result`'s.
template <typename T>
void connect(const t<T>& result, const t<T>& other) {
    result.raw->connect(other.raw.get());
}
template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<T>& i) {
    return Raw_ivar::sexp_of_t(sexp_of_value, i.raw);
}

}  // namespace nimbic::Ivar
