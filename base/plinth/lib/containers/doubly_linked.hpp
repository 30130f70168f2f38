#pragma once

// A mutable doubly linked list whose elements are handles kept by the caller: with an element
// the caller removes its value, inserts next to it or steps to its neighbours in constant time.
//
// Elements form a ring; the list points at its first element, the last is the first's `prev`.
// All elements of one list share a header (length, iterations in progress) through a
// union-find class, so a transfer of a whole list is one union and "does this element belong
// to this list" is a class comparison. While a traversal runs, a change of the list's length
// by one element raises `Attempt_to_mutate_list_during_iteration`; inserting into an empty
// list, removing the only element, `clear` and `transfer` are allowed.
//
// Lifetime: an element lives while the caller holds a handle to it or while it is in a list's
// ring (or in a ring a traversal is still walking). A removed element keeps its value and
// stays a valid handle, but belongs to no list. Lists are not copyable (`copy` makes one).

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/union_find.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Doubly_linked {

// The element is not in the list (or the list is empty).
class Elt_does_not_belong_to_list : public parenlib::Exception {};
// `transfer` was given one list as source and destination.
class Transfer_src_and_dst_are_same_list : public parenlib::Exception {};
// A change of the list's length while a traversal over it runs.
class Attempt_to_mutate_list_during_iteration : public parenlib::Exception {};

// Registers the S-expression forms of this module's exceptions; called by `plinth::init`.
void register_exceptions();

// The count of a list and of the traversals running over it, shared by its elements; the
// module does not offer it.
namespace detail::Header {
struct record {
    int64_t length;
    int64_t iterations_in_progress;
};
using t = Union_find::t<record>;

// A new header (length 1, no iteration) in a class of its own.
t create();
bool equal(const t& a, const t& b);
int64_t length(const t& h);
int64_t iterations_in_progress(const t& h);
// Adds `amount` to the length; raises Attempt_to_mutate_list_during_iteration first when an
// iteration is running.
void incr_length(int64_t amount, const t& h);
// Unites two classes, their record holding the sum of lengths and of running iterations;
// false (nothing changed) when they already are one class.
bool merge(const t& h1, const t& h2);
// Counts one running iteration for as long as it lives.
class iteration {
public:
    explicit iteration(const t& h);
    ~iteration();
    iteration(const iteration&) = delete;
    iteration& operator=(const iteration&) = delete;

private:
    t h_;
};
}  // namespace detail::Header

namespace detail {
template <typename V>
struct node {
    template <typename... Args>
    explicit node(Header::t h, Args&&... args)
        : value(std::forward<Args>(args)...), header(std::move(h)) {
        prev = next = this;
    }
    V value;
    node* prev;
    node* next;
    Header::t header;
    uint32_t refs = 0;    // handles held by callers and by running traversals
    bool in_list = true;  // in a ring that a list (or a pending sweep) owns
};
}  // namespace detail

namespace Elt {
// A handle to an element.
template <typename V>
class t {
public:
    explicit t(detail::node<V>* n) noexcept : n_(n) { ++n_->refs; }
    t(const t& o) noexcept : t(o.n_) {}
    t& operator=(t o) noexcept {
        std::swap(n_, o.n_);
        return *this;
    }
    ~t();
    detail::node<V>* raw() const noexcept { return n_; }

private:
    detail::node<V>* n_;
};

template <typename V>
const V& value(const t<V>& e) noexcept {
    return e.raw()->value;
}
// Identity of elements.
template <typename V>
bool equal(const t<V>& a, const t<V>& b) noexcept {
    return a.raw() == b.raw();
}
template <typename V, typename Conv>
parenlib::Sexp::t sexp_of_t(Conv&& sexp_of_value, const t<V>& e) {
    return sexp_of_value(value(e));
}
}  // namespace Elt

template <typename V>
class t {
public:
    t() = default;
    t(const t&) = delete;
    t& operator=(const t&) = delete;
    // Moving hands the elements over; the moved-from list is empty.
    t(t&& o) noexcept : first_(std::exchange(o.first_, nullptr)) {}
    t& operator=(t&& o) noexcept;
    ~t();

    // Internal: the first element, null when empty.
    detail::node<V>* first_ = nullptr;
};

template <typename V>
t<V> create() {
    return t<V>();
}
template <typename V>
int64_t length(const t<V>& l);
template <typename V>
bool is_empty(const t<V>& l) noexcept {
    return l.first_ == nullptr;
}
// Identity of lists.
template <typename V>
bool equal(const t<V>& a, const t<V>& b) noexcept {
    return &a == &b;
}

// ---- traversals (all run under the iteration guard) ----

// f(acc, element) first to last; the only forward traversal.
template <typename V, typename Acc, typename F>
Acc fold_elt(const t<V>& l, Acc init, F&& f);
template <typename V, typename Acc, typename F>
Acc fold(const t<V>& l, Acc init, F&& f) {  // f(acc, value)
    return fold_elt(l, std::move(init),
                    [&f](Acc acc, const Elt::t<V>& e) { return f(std::move(acc), Elt::value(e)); });
}
// f(value, acc) last to first.
template <typename V, typename Acc, typename F>
Acc fold_right(const t<V>& l, Acc init, F&& f);
template <typename V, typename F>
void iter(const t<V>& l, F&& f);
// The first element from the front whose value satisfies `pred`.
template <typename V, typename F>
std::optional<Elt::t<V>> find_elt(const t<V>& l, F&& pred);
template <typename V, typename F>
std::optional<V> find(const t<V>& l, F&& pred) {
    auto e = find_elt(l, pred);
    return e ? std::optional<V>(Elt::value(*e)) : std::nullopt;
}
template <typename V, typename F>
bool exists(const t<V>& l, F&& pred) {
    return find_elt(l, pred).has_value();
}
template <typename V, typename F>
bool for_all(const t<V>& l, F&& pred) {
    return !find_elt(l, [&pred](const V& v) { return !pred(v); }).has_value();
}
template <typename V, typename Eq = std::equal_to<>>
bool mem(const t<V>& l, const V& v, Eq&& equal = {}) {
    return exists(l, [&](const V& x) { return static_cast<bool>(equal(v, x)); });
}
template <typename V, typename F>
int64_t count(const t<V>& l, F&& pred) {
    return fold(l, int64_t{0}, [&pred](int64_t n, const V& v) { return pred(v) ? n + 1 : n; });
}
// The first present result of `f` from the front.
template <typename V, typename F>
auto find_map(const t<V>& l, F&& f) -> std::decay_t<std::invoke_result_t<F&, const V&>>;
template <typename V>
std::vector<V> to_list(const t<V>& l);
template <typename V>
std::vector<V> to_array(const t<V>& l) {
    return to_list(l);
}
// Checks links, classes and length; raises Assert_failure ("doubly_linked").
template <typename V>
void invariant(const t<V>& l);

// ---- building and changing ----

template <typename V>
t<V> of_list(const std::vector<V>& values);
// New elements with the same values, under a new header.
template <typename V>
t<V> copy(const t<V>& l) {
    return of_list(to_list(l));
}
// Raise Elt_does_not_belong_to_list when `l` is empty or `e` is not in it.
template <typename V>
bool is_first(const t<V>& l, const Elt::t<V>& e);
template <typename V>
bool is_last(const t<V>& l, const Elt::t<V>& e);
template <typename V>
std::optional<Elt::t<V>> first_elt(const t<V>& l);
template <typename V>
std::optional<Elt::t<V>> last_elt(const t<V>& l);
template <typename V>
std::optional<V> first(const t<V>& l);
template <typename V>
std::optional<V> last(const t<V>& l);
// Neighbours; none past either end. Raise Elt_does_not_belong_to_list.
template <typename V>
std::optional<Elt::t<V>> next(const t<V>& l, const Elt::t<V>& e);
template <typename V>
std::optional<Elt::t<V>> prev(const t<V>& l, const Elt::t<V>& e);
// The new element. Raise Elt_does_not_belong_to_list, then
// Attempt_to_mutate_list_during_iteration, before any change.
template <typename V>
Elt::t<V> insert_before(t<V>& l, const Elt::t<V>& e, V v);
template <typename V>
Elt::t<V> insert_after(t<V>& l, const Elt::t<V>& e, V v);
template <typename V>
Elt::t<V> insert_first(t<V>& l, V v);
template <typename V>
Elt::t<V> insert_last(t<V>& l, V v);
template <typename V>
void remove(t<V>& l, const Elt::t<V>& e);
template <typename V>
std::optional<V> remove_first(t<V>& l);
template <typename V>
std::optional<V> remove_last(t<V>& l);
// The list becomes empty; its former elements belong to no list.
template <typename V>
void clear(t<V>& l);
// Moves every element of `src` to the end of `dst` in constant time.
template <typename V>
void transfer(t<V>& src, t<V>& dst);
// Keeps the elements whose value satisfies `pred` (called once each, first to last).
template <typename V, typename F>
void filter_inplace(t<V>& l, F&& pred);

// ---- S-expressions ----

template <typename V, typename Conv>
parenlib::Sexp::t sexp_of_t(Conv&& sexp_of_value, const t<V>& l);
// The list of the converted items; an atom fails with "list_of_sexp: list needed".
template <typename Conv>
auto t_of_sexp(Conv&& value_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::decay_t<std::invoke_result_t<Conv&, const parenlib::Sexp::t&>>>;

}  // namespace plinth::Doubly_linked

#include "base/plinth/lib/containers/detail/doubly_linked_impl.hpp"
