#pragma once

// A mutable binary min-heap of handles (`heap_el`) that always know their own slot, so an
// entry can be removed or re-keyed in O(log n) through the handle that `push` returned.
//
// `t<T>` is a reference to the heap: copies of it denote the same heap (`copy` makes an
// independent one). A handle keeps its value alive on its own; it is valid while it is in a
// heap. When the last reference to a heap goes, the handles still in it become invalid, so a
// handle never reaches a heap that is gone: it may still be compared and read, never used to
// reach its old heap. A heap is used from one thread at a time.
//
// While the heap's comparison runs, the heap refuses every change (push, pop, remove, update):
// Failure "It is an error to modify a Heap.t while comparing its elements.", before anything
// changes.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Heap {

// Raised by the `_exn` tops and pops of an empty heap; renders as the atom heap.Empty.
class Empty : public parenlib::Exception {};

template <typename T>
using compare_fn = std::function<int(const T&, const T&)>;
// A comparison of two `T`s: negative, zero or positive. A heap keeps the caller's own type of
// it (a lambda, a function, a `compare_fn`), so that its comparisons can be inlined.
template <typename Cmp, typename T>
concept comparison = std::copy_constructible<Cmp> && requires(const Cmp& c, const T& a) {
    { c(a, a) } -> std::convertible_to<int>;
};

namespace detail {
template <typename T>
struct impl;
template <typename T>
struct node;
}  // namespace detail

template <typename T>
class heap_el;

template <typename T>
class t {
public:
    explicit t(std::shared_ptr<detail::impl<T>> impl) : impl_(std::move(impl)) {}
    detail::impl<T>& impl() const { return *impl_; }

private:
    std::shared_ptr<detail::impl<T>> impl_;
};

// The handle of one entry. Copies denote the same entry; `==` is identity.
template <typename T>
class heap_el {
public:
    heap_el(const heap_el& o) noexcept;
    heap_el(heap_el&& o) noexcept : n_(o.n_) { o.n_ = nullptr; }
    heap_el& operator=(heap_el o) noexcept;
    ~heap_el();
    bool operator==(const heap_el& o) const noexcept { return n_ == o.n_; }
    detail::node<T>& node() const noexcept { return *n_; }
    // Takes over one reference to `n`.
    explicit heap_el(detail::node<T>* n) noexcept : n_(n) {}

private:
    detail::node<T>* n_;
};

struct size_options {
    std::optional<int64_t> min_size = std::nullopt;  // the array's least capacity
};

// Whether the handle is in a heap.
template <typename T>
bool heap_el_is_valid(const heap_el<T>& h);
// Its value, valid or not.
template <typename T>
const T& heap_el_get_el(const heap_el<T>& h);
// Its heap; Failure "Heap.heap_el_get_heap: heap element not in any heap" when in none.
template <typename T>
t<T> heap_el_get_heap_exn(const heap_el<T>& h);

template <typename T>
int64_t length(const t<T>& h);
template <typename T>
bool is_empty(const t<T>& h);
template <typename T>
const compare_fn<T>& get_cmp(const t<T>& h);
// An empty heap ordered by `cmp` (smallest on top); min_size defaults to 16.
template <typename T, typename Cmp>
requires comparison<Cmp, T> t<T> create(Cmp cmp, size_options o = {});
// A heap of the array's values, built bottom-up; min_size defaults to max(n / 2, 16).
template <typename T, typename Cmp>
requires comparison<Cmp, T> t<T> of_array(const std::vector<T>& a, Cmp cmp, size_options o = {});
// An independent heap with the same values in the same slots, new handles, same comparison.
template <typename T>
t<T> copy(const t<T>& h);
// Whether some element compares equal to `v`; skips subtrees whose root compares greater.
template <typename T>
bool mem(const t<T>& h, const std::type_identity_t<T>& v);
// Whether the handle is valid and in this very heap.
template <typename T>
bool heap_el_mem(const t<T>& h, const heap_el<T>& el);
// The handle of an element comparing equal to `v`; Not_found when there is none.
template <typename T>
heap_el<T> find_heap_el_exn(const t<T>& h, const std::type_identity_t<T>& v);
template <typename T>
std::optional<T> top(const t<T>& h);
template <typename T>
T top_exn(const t<T>& h);
template <typename T>
std::optional<heap_el<T>> top_heap_el(const t<T>& h);
template <typename T>
heap_el<T> top_heap_el_exn(const t<T>& h);
// `f` on the values in slot order (not sorted order), reading the length before every step
// and stopping at an invalid handle.
template <typename T, typename F>
void iter(const t<T>& h, F&& f);
template <typename T>
std::optional<T> pop(const t<T>& h);
template <typename T>
T pop_exn(const t<T>& h);
template <typename T>
std::optional<heap_el<T>> pop_heap_el(const t<T>& h);
template <typename T>
heap_el<T> pop_heap_el_exn(const t<T>& h);
// Pops the top when the heap is not empty and `pred(top value)` holds. `pred` may change the
// heap: when the value it judged is no longer on top afterwards (it popped it, emptied the
// heap), nothing is popped and the answer is none.
template <typename T, typename P>
std::optional<T> cond_pop(const t<T>& h, P&& pred);
template <typename T, typename P>
std::optional<heap_el<T>> cond_pop_heap_el(const t<T>& h, P&& pred);
// Inserts `v` and returns its handle.
template <typename T>
heap_el<T> push(const t<T>& h, std::type_identity_t<T> v);
// Inserts a handle that is in no heap; Failure "Heap.push_heap_el: heap element already in a
// heap" otherwise, with nothing changed.
template <typename T>
void push_heap_el(const t<T>& h, const heap_el<T>& el);
// Removes the handle from its heap; Assert_failure, with nothing changed, when it is in none.
template <typename T>
void remove(const heap_el<T>& el);
// Replaces the handle's value and restores the order; Assert_failure when it is in no heap.
template <typename T>
void update(const heap_el<T>& el, std::type_identity_t<T> v);
// Whether no child compares smaller than its parent.
template <typename T>
bool check_heap_property(const t<T>& h);
// ((ar (<handle> ...)) (cmp <fun>)).
template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_elt, const t<T>& h);
// ((heap <opaque>) (pos <slot or -1>) (el <value>)).
template <typename T, typename F>
parenlib::Sexp::t sexp_of_heap_el(F&& sexp_of_elt, const heap_el<T>& el);

namespace detail {
[[noreturn]] void raise_failure(const char* message);
[[noreturn]] void raise_assert();
// The failure of a change asked for while the heap's comparison runs.
[[noreturn]] void raise_changed_while_comparing();
// Registers the rendering of `Empty`; called by the library's `init`.
void init();
}  // namespace detail

}  // namespace plinth::Heap

#include "base/plinth/lib/lists/detail/heap_impl.hpp"
