#pragma once

// Lazily produced sequences whose producers may hold resources. A sequence is a handle to an
// immutable node; nothing is cached, so every traversal runs the producers again from the
// start and releases what it acquired. A consumer registers the finaliser of each `Protected`
// node its loop reaches and runs them all, most recently registered first, when it returns or
// raises; their failures are combined into `Exn.Finally` from the left, and a consumer's own
// failure comes first.
//
// Consumers and the iterator are loops, and each transformation builds one node per step
// without walking its input, so any length and any run of `Delayed` and `Protected` nodes takes
// constant stack. A transformation shares the sequence and the functions below it and copies
// none of them, and a function it makes runs the ones below it in a loop: stacking k
// transformations costs O(k) to build and O(k) per element read, in constant stack. Dropping a
// sequence of any length or depth is a loop too. A producer that acquires a resource does it in a
// `Delayed` function that returns the `Protected` node releasing it directly (`protect` builds that
// shape): consumers pass such runs without calling their caller's functions in between.

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/containers/detail/chain_ref.hpp"

namespace plinth_extended::Lazy_sequence {

template <typename A>
class t;
template <typename A>
class thunk;
using finaliser = std::function<void()>;

// The four cases of a node, in this order.
struct Empty {};
template <typename A>
struct Delayed {
    thunk<A> f;
};
template <typename A>
struct Cons {
    A x;
    thunk<A> tail;
};
template <typename A>
struct Protected {
    finaliser finally;
    t<A> rest;
};

namespace detail {
namespace Chain_ref = plinth_extended::detail::Chain_ref;
template <typename A>
struct node_object;
template <typename A>
class thunk_object;
template <typename A, typename F>
class fun_thunk;
struct access;
}  // namespace detail

template <typename A>
class t {
public:
    using element = A;
    using node = std::variant<Empty, Delayed<A>, Cons<A>, Protected<A>>;
    explicit t(node n);
    const node& view() const noexcept;

private:
    friend struct detail::access;
    explicit t(detail::Chain_ref::ref<const detail::node_object<A>> n) noexcept
        : node_(std::move(n)) {}
    detail::Chain_ref::ref<const detail::node_object<A>> node_;
};

// A function of no arguments producing a sequence; called again on every traversal. Copies
// share the function, or copy it when it is a small trivially copyable one kept in place. One
// that a transformation made calls the function below it and transforms its result; a call
// runs a chain of them in a loop, so its depth does not grow with the number of
// transformations stacked.
template <typename A>
class thunk {
public:
    // Defined here: clang matches no out-of-line definition of a constrained constructor
    // template to its declaration.
    template <typename F>
    requires(!std::is_same_v<std::decay_t<F>, thunk> && std::is_invocable_v<F&>) thunk(F f) {
        if constexpr (sizeof(F) <= in_place_bytes && alignof(F) <= alignof(void*) &&
                      std::is_trivially_copyable_v<F>) {
            ::new (static_cast<void*>(in_place_)) F(std::move(f));
            call_in_place_ = [](void* p) { return t<A>((*std::launder(static_cast<F*>(p)))()); };
        } else {
            f_ = detail::Chain_ref::ref<const detail::thunk_object<A>>::template make<
                detail::fun_thunk<A, F>>(std::move(f));
        }
    }
    t<A> operator()() const;

private:
    friend struct detail::access;
    explicit thunk(detail::Chain_ref::ref<const detail::thunk_object<A>> f) noexcept
        : f_(std::move(f)) {}
    static constexpr size_t in_place_bytes = 16;
    detail::Chain_ref::ref<const detail::thunk_object<A>> f_;
    // The function kept in place and how to call it; null when the function is shared.
    t<A> (*call_in_place_)(void*) = nullptr;
    alignas(void*) mutable unsigned char in_place_[in_place_bytes] = {};
};

// ---- constructors: none calls a function of the sequence it builds ----

template <typename A>
t<A> empty();
// `x ==> f`: x, then the sequence `f` produces.
template <typename A, typename F>
t<A> cons(A x, F f);
// `xs ==>> f`: the elements of xs in order, then the sequence `f` produces; `f` is called only
// past the last element.
template <typename A, typename F>
t<A> prepend_list(std::vector<A> xs, F f);
// `Delayed f`.
template <typename F>
auto initialize(F f) -> std::invoke_result_t<F&>;
// `Protected (finally, Delayed f)`: `f` runs only once a consumer has registered `finally`.
template <typename Fin, typename F>
auto protect(Fin finally, F f) -> std::invoke_result_t<F&>;
template <typename A>
t<A> of_list(std::vector<A> l);
// f 0, f 1, ... up to the first none, each index asked only when the previous tail is forced.
template <typename F>
auto init(F f) -> t<typename std::invoke_result_t<F&, int64_t>::value_type>;
// The file's lines without their terminators (a carriage return before the newline dropped).
// Each traversal opens the file when first forced (Sys_error of `In_channel.create` then) and
// registers the closing of its channel.
t<std::string> read_lines(const std::string& filename);

// ---- consumers: each runs the finalisers its traversal registered ----

template <typename A, typename F>
void iter(const t<A>& s, F&& f);
template <typename A, typename Acc, typename F>
Acc fold(const t<A>& s, Acc init, F&& f);
// The first some that `f` answers; the tail of that element is not forced.
template <typename A, typename F>
auto find_map(const t<A>& s, F&& f) -> std::invoke_result_t<F&, const A&>;
template <typename A, typename F>
std::optional<A> find(const t<A>& s, F&& f);
template <typename A, typename F>
bool exists(const t<A>& s, F&& f);
template <typename A, typename F>
bool for_all(const t<A>& s, F&& f);
template <typename A>
bool is_empty(const t<A>& s);
// `equal(element, x)`; structural equality without it.
template <typename A>
bool mem(const t<A>& s, const A& x);
template <typename A, typename Eq>
bool mem(const t<A>& s, const A& x, Eq&& equal);
template <typename A>
int64_t length(const t<A>& s);
template <typename A, typename F>
int64_t count(const t<A>& s, F&& f);
template <typename A>
std::vector<A> to_list(const t<A>& s);
template <typename A>
std::vector<A> to_array(const t<A>& s);
// The length when it is at most `max`, forcing at most max + 1 elements; none for a negative
// max, forcing nothing.
template <typename A>
std::optional<int64_t> length_if_at_most(const t<A>& s, int64_t max);
struct length_bounds {
    std::optional<int64_t> min = std::nullopt;
    std::optional<int64_t> max = std::nullopt;
};
// Whether min <= length <= max, forcing no more than the bounds need.
template <typename A>
bool length_bounded_by(const t<A>& s, length_bounds bounds = {});

// ---- transformations: build one node, call nothing of the input ----
//
// A `Delayed` node stays `Delayed`, a `Protected` one keeps its finaliser, and the caller's
// function runs on a `Cons` element when that node is transformed: at once for a first node
// that is already a `Cons`, otherwise inside the consumer's traversal.

template <typename A, typename F>
auto map(const t<A>& s, F f) -> t<std::decay_t<std::invoke_result_t<F&, const A&>>>;
template <typename A, typename F>
auto filter_map(const t<A>& s, F f) -> t<typename std::invoke_result_t<F&, const A&>::value_type>;
template <typename A, typename F>
t<A> filter(const t<A>& s, F f);
// `f(state, x)` gives the next state and an optional output; the state starts at `init` on
// every traversal.
template <typename A, typename S, typename F>
auto filter_fold_map(const t<A>& s, S init, F f)
    -> t<typename std::invoke_result_t<F&, const S&, const A&>::second_type::value_type>;
template <typename A, typename S, typename F>
auto fold_map(const t<A>& s, S init, F f)
    -> t<typename std::invoke_result_t<F&, const S&, const A&>::second_type>;

// The answer of `filter_map_partial`'s function: end the sequence, or go on with an optional
// element.
struct Stop {};
template <typename B>
struct Continue {
    std::optional<B> value;
};
template <typename B>
using stop_or_continue = std::variant<Stop, Continue<B>>;
namespace detail {
template <typename R>
struct continue_value;
template <typename B>
struct continue_value<stop_or_continue<B>> {
    using type = B;
};
}  // namespace detail
// The outputs up to the first `Stop`; the input past it is never forced.
template <typename A, typename F>
auto filter_map_partial(const t<A>& s, F f)
    -> t<typename detail::continue_value<std::invoke_result_t<F&, const A&>>::type>;

// Pairs up to the longer input's end, the shorter padded with none; a's pending `Delayed` and
// `Protected` nodes are resolved before b's.
template <typename A, typename B>
t<std::pair<std::optional<A>, std::optional<B>>> zip_full(const t<A>& a, const t<B>& b);
template <typename A, typename F>
auto concat_map(const t<A>& s, F f) -> t<typename std::invoke_result_t<F&, const A&>::value_type>;
template <typename A>
t<A> concat_list_seq(const t<std::vector<A>>& s);

// ---- the stateful iterator ----

namespace Iterator {

// A handle to a cursor over a sequence (copies share it) holding the finalisers of the
// `Protected` nodes it has passed until it is exhausted or closed. Nothing closes it behind its
// caller's back: close it, or use `with_sequence`.
template <typename A>
class t {
public:
    // The record of two fields behind the handle.
    struct state {
        // The part of the sequence not yet read.
        Lazy_sequence::t<A> rest;
        // The finalisers passed so far, most recently passed last.
        std::vector<finaliser> finallys;
    };
    explicit t(Lazy_sequence::t<A> s) : state_(std::make_shared<state>(state{std::move(s), {}})) {}
    state& fields() const noexcept { return *state_; }

private:
    std::shared_ptr<state> state_;
};

// Forces nothing.
template <typename A>
t<A> create(Lazy_sequence::t<A> s);
// Runs the finalisers held (most recently passed first) and leaves the iterator closed, also
// when they fail; closing again does nothing.
template <typename A>
void close(const t<A>& it);
// `f(iterator)`, the iterator closed when f returns or raises.
template <typename A, typename F>
auto with_sequence(Lazy_sequence::t<A> s, F&& f) -> std::invoke_result_t<F&, t<A>&>;
// Reading calls: one that reaches the end closes the iterator before answering none; a
// producer's failure closes it and is raised (the close's failure in its place, when it fails).
template <typename A>
bool has_next(const t<A>& it);
// The next element, not consumed: peeking again calls no producer.
template <typename A>
std::optional<A> peek(const t<A>& it);
template <typename A>
std::optional<A> get(const t<A>& it);
// As `get`; Info.Exn "Option.value_exn None" when nothing is left.
template <typename A>
A get_exn(const t<A>& it);
// The remaining elements; the iterator is closed afterwards, also when f raises.
template <typename A, typename F>
void iter(const t<A>& it, F&& f);
template <typename A, typename Acc, typename F>
Acc fold(const t<A>& it, Acc init, F&& f);

}  // namespace Iterator

// The elements of the inner sequences in order. Each traversal reads through its own two
// iterators; an inner sequence's finalisers run when it is exhausted, and those left over when
// the traversal ends (inner first, then outer).
template <typename A>
t<A> concat(const t<t<A>>& seqs);
template <typename A>
t<A> concat_seq_list(std::vector<t<A>> seqs);

namespace detail {
// Runs every finaliser, most recently registered (last) first, each in isolation; one failure
// is raised, several as nested `Exn.Finally` from the left.
void execute_finallys(std::vector<finaliser> finallys);
// An iterator's one reading step: the next element with the tail after it, or none once
// closed.
template <typename A>
std::pair<std::optional<A>, thunk<A>> next(const Iterator::t<A>& it);
// The part of a reading step that calls nothing: registers the finalisers of the `Protected`
// nodes at the front of the rest, and answers the `Delayed` node it stops at, or null at an
// element or the end.
template <typename A>
const Delayed<A>* pass_protected(const Iterator::t<A>& it);
// `f()`, a producer of the iterator's rest; when it raises, the iterator is closed first.
template <typename A>
t<A> produce(const Iterator::t<A>& it, const thunk<A>& f);
}  // namespace detail

}  // namespace plinth_extended::Lazy_sequence

#include "base/plinth/extended/lib/containers/detail/lazy_sequence_impl.hpp"
