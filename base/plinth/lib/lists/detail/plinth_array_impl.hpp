/*
 * Validates signed 64-bit lengths, positions and paired sizes, then either works on the elements
 * directly or hands the call to Plinth_list, Array_permute, Ordered_collection_common or the
 * shared sorting code. An array is accepted where Plinth_list expects a list, so no conversion
 * step is needed in either direction. The range checks in detail run before iterators are formed,
 * because the element access that follows does no checking of its own. Operations such as sort,
 * fill and replace change the array they are given, while map, sub and sorted_copy build a new
 * one. exists, for_all, is_sorted and equal walk from the last element to the first, which
 * callbacks with side effects can observe.
 */
#pragma once

// Template bodies of base/plinth/lib/lists/plinth_array.hpp.

#include <algorithm>
#include <iterator>

#include "base/plinth/lib/lists/array_permute.hpp"
#include "base/plinth/lib/lists/container.hpp"
#include "base/plinth/lib/lists/detail/sorting.hpp"
#include "base/plinth/lib/lists/ordered_collection_common.hpp"

namespace plinth::Plinth_array {

namespace detail {
// Runs before a length is cast to size_t, where -1 would turn into a huge element count.
inline void check_length(int64_t len) {
    if (len < 0 || len > max_length) {
        raise_create(len);
    }
}
// Turns a signed index into one usable with operator[], raising when it lies outside 0..length-1.
// With length 0 no index passes.
inline size_t at(int64_t length, int64_t i) {
    if (i < 0 || i >= length) {
        raise_invalid("index out of bounds");
    }
    return static_cast<size_t>(i);
}
// Whether [start, start + len) lies within an array of `length`.
inline bool valid_range(int64_t length, int64_t start, int64_t len) {
    // The test subtracts instead of computing start + len, which could overflow for large
    // arguments; len is known to be non-negative by then. For length 5, start 3 and len 2 pass (3
    // <= 3), len 3 fails (3 <= 2), and start 5 with len 0 is a valid empty range.
    return start >= 0 && len >= 0 && start <= length - len;
}
template <typename T, typename F>
using result_of = std::decay_t<std::invoke_result_t<F&, const T&>>;
template <typename T, typename F>
using result_of_i = std::decay_t<std::invoke_result_t<F&, int64_t, const T&>>;
}  // namespace detail

// ---- S-expression form ----

template <typename F, typename T>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_elt, const t<T>& a) {
    return parenlib::Conv::sexp_of_array(std::forward<F>(sexp_of_elt), a);
}

template <typename F>
auto t_of_sexp(F&& elt_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::decay_t<decltype(elt_of_sexp(s))>> {
    // Only No_variant_match is translated, carrying over its text and the offending expression;
    // other conversion errors pass through unchanged.
    try {
        return parenlib::Conv::array_of_sexp(std::forward<F>(elt_of_sexp), s);
    } catch (const parenlib::Conv_error::No_variant_match& e) {
        parenlib::Conv_error::no_matching_variant_found(e.text(), e.sexp());
    }
}

// ---- Container operations ----

template <typename T>
bool mem(const t<T>& a, const T& x) {
    return Plinth_array::exists(a, [&x](const T& e) { return x == e; });
}

// The searched value is the first argument of `equal` and the element the second, which matters
// when the relation is not symmetric.
template <typename T, typename Eq>
bool mem(const t<T>& a, const T& x, Eq&& equal) {
    return Plinth_array::exists(a, [&](const T& e) { return equal(x, e); });
}

template <typename T>
int64_t length(const t<T>& a) {
    return static_cast<int64_t>(a.size());
}

template <typename T>
bool is_empty(const t<T>& a) {
    return a.empty();
}

template <typename T, typename F>
void iter(const t<T>& a, F&& f) {
    for (const auto& e : a) {
        f(e);
    }
}

// The accumulator is moved into each call and replaced by the result, so a large accumulator is
// not copied at every step and f must return the complete new value.
template <typename T, typename Acc, typename F>
Acc fold(const t<T>& a, Acc init, F&& f) {
    for (const auto& e : a) {
        init = f(std::move(init), e);
    }
    return init;
}

// Visits the last element first and stops at the first hit. The decrement inside the condition
// lets an unsigned index reach 0 without wrapping in the body, and an empty array gives false.
template <typename T, typename F>
bool exists(const t<T>& a, F&& f) {
    for (size_t i = a.size(); i-- > 0;) {
        if (f(a[i])) {
            return true;
        }
    }
    return false;
}

// Also runs from the back and stops at the first failure; an empty array gives true.
template <typename T, typename F>
bool for_all(const t<T>& a, F&& f) {
    for (size_t i = a.size(); i-- > 0;) {
        if (!f(a[i])) {
            return false;
        }
    }
    return true;
}

template <typename T, typename F>
int64_t count(const t<T>& a, F&& f) {
    // The lambda presents fold in the argument order fold_count expects: container, initial count,
    // step.
    return Container::fold_count(
        [](const t<T>& c, int64_t init, auto&& step) { return Plinth_array::fold(c, init, step); },
        a, std::forward<F>(f));
}

template <typename T, typename F>
std::optional<T> find(const t<T>& a, F&& f) {
    for (const auto& e : a) {
        if (f(e)) {
            return e;
        }
    }
    return std::nullopt;
}

// f must return an optional. Its first engaged result is handed back, and f is not called on the
// elements after it.
template <typename T, typename F>
auto find_map(const t<T>& a, F&& f) -> std::invoke_result_t<F&, const T&> {
    for (const auto& e : a) {
        auto r = f(e);
        if (r.has_value()) {
            return r;
        }
    }
    return std::nullopt;
}

template <typename T>
Plinth_list::t<T> to_list(const t<T>& a) {
    return a;
}

// Returns the same array by reference, not a copy, so writes through the result change `a`.
template <typename T>
t<T>& to_array(t<T>& a) {
    return a;
}

// ---- Creation and the standard operations ----

template <typename T>
t<T> create(int64_t len, const T& x) {
    detail::check_length(len);
    return t<T>(static_cast<size_t>(len), x);
}

template <typename F>
auto init(int64_t n, F&& f) {
    using R = std::decay_t<std::invoke_result_t<F&, int64_t>>;
    t<R> out;
    if (n == 0) {
        return out;
    }
    // The first element is computed before n is checked, so for n = -1 f(0) has already run when
    // the exception is raised. For n = 0 f is not called at all.
    R first = f(int64_t{0});
    if (n < 0 || n > max_length) {
        detail::raise_invalid("Array.make");
    }
    out.reserve(static_cast<size_t>(n));
    out.push_back(std::move(first));
    // The remaining elements are produced in increasing index order, the opposite of
    // Plinth_list::init.
    for (int64_t i = 1; i < n; ++i) {
        out.push_back(f(i));
    }
    return out;
}

template <typename T>
t<t<T>> make_matrix(int64_t rows, int64_t columns, const T& x) {
    if (rows < 0 || rows > max_length || (rows > 0 && (columns < 0 || columns > max_length))) {
        detail::raise_invalid("Array.make");
    }
    // One row is built and then copied into each position, so writing to one row leaves the others
    // alone.
    return t<t<T>>(static_cast<size_t>(rows), t<T>(static_cast<size_t>(columns), x));
}

template <typename T>
t<T> append(const t<T>& a, const t<T>& b) {
    return Plinth_list::append(a, b);
}

template <typename T>
t<T> concat(const Plinth_list::t<t<T>>& arrays) {
    return Plinth_list::concat(arrays);
}

// Copies the range into a new array. A start equal to the length is accepted when len is 0 and
// gives an empty result.
template <typename T>
t<T> sub(const t<T>& a, int64_t start, int64_t len) {
    if (!detail::valid_range(length(a), start, len)) {
        detail::raise_invalid("Array.sub");
    }
    return t<T>(a.begin() + start, a.begin() + start + len);
}

template <typename T>
t<T> copy(const t<T>& a) {
    return a;
}

template <typename T>
void fill(t<T>& a, int64_t start, int64_t len, const T& x) {
    if (!detail::valid_range(length(a), start, len)) {
        detail::raise_invalid("Array.fill");
    }
    std::fill(a.begin() + start, a.begin() + start + len, x);
}

template <typename T>
void blit(const t<T>& src, int64_t src_pos, t<T>& dst, int64_t dst_pos, int64_t len) {
    // Both ranges are checked before anything is written, so a rejected call leaves dst as it was.
    if (!detail::valid_range(length(src), src_pos, len) ||
        !detail::valid_range(length(dst), dst_pos, len)) {
        detail::raise_invalid("Array.blit");
    }
    const auto from = src.begin() + src_pos;
    // When a range moves right within one array, copying forwards would overwrite source elements
    // not yet read. Moving 3 elements of [1,2,3,4] from 0 to 1 must give [1,1,2,3]; going
    // backwards does, while going forwards would smear the first element into [1,1,1,1].
    if (&src == &dst && src_pos < dst_pos) {
        std::copy_backward(from, from + len, dst.begin() + dst_pos + len);
    } else {
        std::copy(from, from + len, dst.begin() + dst_pos);
    }
}

template <typename T>
t<T> of_list(const Plinth_list::t<T>& l) {
    return l;
}

template <typename T, typename F>
auto map(const t<T>& a, F&& f) {
    return Plinth_list::map(a, std::forward<F>(f));
}

template <typename T, typename F>
void iteri(const t<T>& a, F&& f) {
    Plinth_list::iteri(a, std::forward<F>(f));
}

template <typename T, typename F>
auto mapi(const t<T>& a, F&& f) {
    return Plinth_list::mapi(a, std::forward<F>(f));
}

template <typename T, typename Acc, typename F>
Acc foldi(const t<T>& a, Acc init, F&& f) {
    return Plinth_list::foldi(a, std::move(init), std::forward<F>(f));
}

template <typename T, typename F, typename Acc>
Acc fold_right(const t<T>& a, F&& f, Acc init) {
    return Plinth_list::fold_right(a, std::forward<F>(f), std::move(init));
}

// The three-way cmp becomes a strict "less than", so equal elements compare false both ways, as a
// sort predicate requires. Equal elements may end up in any relative order; use stable_sort where
// that order matters.
template <typename T, typename Cmp>
void sort(t<T>& a, Cmp&& cmp) {
    plinth::detail::Sorting::unstable_sort(
        a.begin(), a.end(), [&cmp](const T& x, const T& y) { return cmp(x, y) < 0; });
}

template <typename T, typename Cmp>
void stable_sort(t<T>& a, Cmp&& cmp) {
    plinth::detail::Sorting::stable_sort(a.begin(), a.end(),
                                         [&cmp](const T& x, const T& y) { return cmp(x, y) < 0; });
}

// Compares neighbours from the end. In the body i runs from size - 1 down to 1, so a[i - 1] is
// always valid, and arrays of zero or one element are sorted without calling cmp. For three
// elements the pairs are (1,2), then (0,1).
template <typename T, typename Cmp>
bool is_sorted(const t<T>& a, Cmp&& cmp) {
    for (size_t i = a.size(); i-- > 1;) {
        if (cmp(a[i - 1], a[i]) > 0) {
            return false;
        }
    }
    return true;
}

// ---- Whole-array transformations and positions from the end ----

template <typename T, typename F>
auto concat_map(const t<T>& a, F&& f) {
    // f runs on the whole array first and the parts are joined afterwards, so all the partial
    // results are held in memory together.
    return Plinth_list::concat(Plinth_list::map(a, std::forward<F>(f)));
}

// Elements for which f(index, element) is true go to the first array, the rest to the second, and
// both keep the input order.
template <typename T, typename F>
std::pair<t<T>, t<T>> partitioni_tf(const t<T>& a, F&& f) {
    std::pair<t<T>, t<T>> out;
    int64_t i = 0;
    for (const auto& e : a) {
        (f(i++, e) ? out.first : out.second).push_back(e);
    }
    return out;
}

template <typename T, typename F>
std::pair<t<T>, t<T>> partition_tf(const t<T>& a, F&& f) {
    return Plinth_array::partitioni_tf(a, [&f](int64_t, const T& e) { return f(e); });
}

template <typename A, typename B>
t<std::pair<A, B>> cartesian_product(const t<A>& a, const t<B>& b) {
    if (a.empty() || b.empty()) {
        return {};
    }
    // The product is formed in 128 bits because two sizes of 2^32 would wrap to 0 in 64 bits and
    // slip past the limit check. A product too large for the error's int64_t argument is reported
    // as INT64_MAX.
    const auto n = static_cast<__int128>(a.size()) * static_cast<__int128>(b.size());
    if (n > max_length) {
        detail::raise_create(n > INT64_MAX ? INT64_MAX : static_cast<int64_t>(n));
    }
    return Plinth_list::cartesian_product(a, b);
}

template <typename T>
int64_t normalize(const t<T>& a, int64_t p) {
    return Ordered_collection_common::normalize(
        [](const t<T>& c) { return Plinth_array::length(c); }, a, p);
}

// Resolving start and stop is left to the shared slice; the copy goes through sub, so the resolved
// range is still checked there.
template <typename T>
t<T> slice(const t<T>& a, int64_t start, int64_t stop) {
    return Ordered_collection_common::slice(
        [](const t<T>& c) { return Plinth_array::length(c); },
        [](const t<T>& c, int64_t s, int64_t n) { return Plinth_array::sub(c, s, n); }, a, start,
        stop);
}

// The normalized position is bounds-checked as well, so one that still falls outside the array
// raises instead of reading past it.
template <typename T>
T nget(const t<T>& a, int64_t p) {
    return a[detail::at(length(a), Plinth_array::normalize(a, p))];
}

template <typename T>
void nset(t<T>& a, int64_t p, T x) {
    a[detail::at(length(a), Plinth_array::normalize(a, p))] = std::move(x);
}

// ---- Filtering and pairs of arrays ----

template <typename T>
t<T> filter_opt(const t<std::optional<T>>& a) {
    // Counting the engaged entries first allows a single exact allocation, at the price of a
    // second pass over the array.
    const auto n = static_cast<size_t>(
        std::count_if(a.begin(), a.end(), [](const auto& o) { return o.has_value(); }));
    t<T> out;
    out.reserve(n);
    for (const auto& o : a) {
        if (o.has_value()) {
            out.push_back(*o);
        }
    }
    return out;
}

// f must return an optional. It is applied to every element before any empty result is dropped.
template <typename T, typename F>
auto filter_map(const t<T>& a, F&& f) {
    return Plinth_array::filter_opt(Plinth_array::map(a, std::forward<F>(f)));
}

template <typename T, typename F>
auto filter_mapi(const t<T>& a, F&& f) {
    return Plinth_array::filter_opt(Plinth_array::mapi(a, std::forward<F>(f)));
}

template <typename T, typename F>
t<T> filter(const t<T>& a, F&& f) {
    return Plinth_list::filter(a, std::forward<F>(f));
}

template <typename T, typename F>
t<T> filteri(const t<T>& a, F&& f) {
    return Plinth_list::filteri(a, std::forward<F>(f));
}

// The sizes are compared before the first call, so f never runs on arrays of different lengths.
// The other _exn functions on two arrays keep the same rule.
template <typename A, typename B, typename F>
void iter2_exn(const t<A>& a, const t<B>& b, F&& f) {
    if (a.size() != b.size()) {
        detail::raise_invalid("Array.iter2_exn");
    }
    for (size_t i = 0; i < a.size(); ++i) {
        f(a[i], b[i]);
    }
}

template <typename A, typename B, typename F>
auto map2_exn(const t<A>& a, const t<B>& b, F&& f) {
    if (a.size() != b.size()) {
        detail::raise_invalid("Array.map2_exn");
    }
    using R = std::decay_t<std::invoke_result_t<F&, const A&, const B&>>;
    t<R> out;
    out.reserve(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        out.push_back(f(a[i], b[i]));
    }
    return out;
}

template <typename A, typename B, typename Acc, typename F>
Acc fold2_exn(const t<A>& a, const t<B>& b, Acc init, F&& f) {
    if (a.size() != b.size()) {
        detail::raise_invalid("Array.fold2_exn");
    }
    for (size_t i = 0; i < a.size(); ++i) {
        init = f(std::move(init), a[i], b[i]);
    }
    return init;
}

// Tests the pairs from the last to the first and stops at the first failure.
template <typename A, typename B, typename F>
bool for_all2_exn(const t<A>& a, const t<B>& b, F&& f) {
    if (a.size() != b.size()) {
        detail::raise_invalid("Array.for_all2_exn");
    }
    for (size_t i = a.size(); i-- > 0;) {
        if (!f(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

// ---- In place, lists and searches ----

template <typename T>
void swap(t<T>& a, int64_t i, int64_t j) {
    Array_permute::swap(a, i, j);
}

template <typename T>
void rev_inplace(t<T>& a) {
    std::reverse(a.begin(), a.end());
}

template <typename T>
t<T> of_list_rev(const Plinth_list::t<T>& l) {
    t<T> out = l;
    Plinth_array::rev_inplace(out);
    return out;
}

template <typename T, typename F>
auto of_list_map(const Plinth_list::t<T>& l, F&& f) {
    return Plinth_list::map(l, std::forward<F>(f));
}

// f is applied in list order and only the results are reversed, so side effects of f still happen
// front to back.
template <typename T, typename F>
auto of_list_rev_map(const Plinth_list::t<T>& l, F&& f) {
    auto out = Plinth_list::map(l, std::forward<F>(f));
    Plinth_array::rev_inplace(out);
    return out;
}

template <typename T, typename F>
void replace(t<T>& a, int64_t i, F&& f) {
    auto&& e = a[detail::at(length(a), i)];  // a proxy in an array of bool
    e = f(e);
}

template <typename T, typename F>
void replace_all(t<T>& a, F&& f) {
    // `auto&&` also binds to the temporary proxies an array of bool yields, which a plain `auto&`
    // could not. If f throws part way, the elements before that point are already replaced.
    for (auto&& e : a) {
        e = f(e);
    }
}

template <typename T, typename F>
T find_exn(const t<T>& a, F&& f) {
    return Plinth_list::find_exn(a, std::forward<F>(f));
}

template <typename T, typename F>
std::optional<std::pair<int64_t, T>> findi(const t<T>& a, F&& f) {
    return Plinth_list::findi(a, std::forward<F>(f));
}

template <typename T, typename F>
std::pair<int64_t, T> findi_exn(const t<T>& a, F&& f) {
    auto r = Plinth_list::findi(a, std::forward<F>(f));
    if (!r.has_value()) {
        throw parenlib::Not_found();
    }
    return *std::move(r);
}

template <typename T, typename F>
std::optional<T> reduce(const t<T>& a, F&& f) {
    return Plinth_list::reduce(a, std::forward<F>(f));
}

template <typename T, typename F>
T reduce_exn(const t<T>& a, F&& f) {
    // Checked first because reduce returns an empty optional for an empty array, which must not be
    // dereferenced below.
    if (a.empty()) {
        detail::raise_invalid("Array.reduce_exn");
    }
    return *Plinth_list::reduce(a, std::forward<F>(f));
}

template <typename T>
void permute(t<T>& a, Plinth_random::State::t& s) {
    Array_permute::permute(a, s);
}

template <typename T>
void permute(t<T>& a) {
    Array_permute::permute(a);
}

template <typename A, typename B>
t<std::pair<A, B>> combine(const t<A>& a, const t<B>& b) {
    // A length mismatch throws Failure here, whereas the other functions on two arrays go through
    // raise_invalid.
    if (a.size() != b.size()) {
        throw parenlib::Failure("Array.combine");
    }
    t<std::pair<A, B>> out;
    out.reserve(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        out.emplace_back(a[i], b[i]);
    }
    return out;
}

template <typename A, typename B>
std::pair<t<A>, t<B>> split(const t<std::pair<A, B>>& a) {
    return Plinth_list::unzip(a);
}

template <typename T, typename Cmp>
t<T> sorted_copy(const t<T>& a, Cmp&& cmp) {
    t<T> out = a;
    Plinth_array::sort(out, std::forward<Cmp>(cmp));
    return out;
}

template <typename T>
T last(const t<T>& a) {
    // For an empty array the index is -1, which detail::at rejects, so no separate emptiness test
    // is needed.
    return a[detail::at(length(a), length(a) - 1)];
}

template <typename T>
t<T> empty() {
    return {};
}

// Different lengths give false without calling eq; otherwise the elements are compared from the
// back.
template <typename T, typename Eq>
bool equal(const t<T>& a, const t<T>& b, Eq&& eq) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = a.size(); i-- > 0;) {
        if (!eq(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace plinth::Plinth_array
