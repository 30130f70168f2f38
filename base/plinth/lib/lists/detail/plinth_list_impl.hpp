/*
 * Implements list operations over contiguous storage: lists are passed by const reference and
 * results are built as new lists, so inputs are left unchanged. Many functions are layered on a
 * few others: sort serves dedup and the duplicate searches, concat_map serves the monad, and
 * filter and cons serve the association lists. The rev_ functions call their callback front to
 * back and then reverse the results. Functions over two or three lists check the lengths first,
 * since their loops index each list by the size of the first. Comparison functions return a
 * negative, zero or positive number.
 */
#pragma once

// Template bodies of base/plinth/lib/lists/plinth_list.hpp.

#include <algorithm>
#include <iterator>

#include "base/plinth/lib/core/monad.hpp"
#include "base/plinth/lib/lists/array_permute.hpp"
#include "base/plinth/lib/lists/detail/sorting.hpp"
#include "base/plinth/lib/lists/ordered_collection_common.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_list {

namespace detail {
// The structural comparison used when no comparison is given.
template <typename T>
int poly_compare(const T& a, const T& b) {
    // Needs only operator<. Values of which neither is less count as equal, so a floating-point
    // NaN compares as 0 with any number.
    if (a < b) {
        return -1;
    }
    return b < a ? 1 : 0;
}

[[noreturn]] void raise_nth_exn(int64_t n, int64_t length);
[[noreturn]] void raise_init(int64_t n);
// Callers index every list up to the size of the first, so they depend on these two checks not
// returning when the sizes differ. The name is the one to report for the failing function.
void check_length2(const char* name, size_t n1, size_t n2);
void check_length3(const char* name, size_t n1, size_t n2, size_t n3);

// The type stored for a callback's result: the callback is invoked as an lvalue on a const
// element, and decay drops references and const so that the result list owns values.
template <typename T, typename F>
using result_of = std::decay_t<std::invoke_result_t<F&, const T&>>;
template <typename T, typename F>
using result_of_i = std::decay_t<std::invoke_result_t<F&, int64_t, const T&>>;

// Declared without a body, so a callback whose result is not a variant of Fst and Snd fails to
// compile in partition_map.
template <typename V>
struct choice_types;
template <typename A, typename B>
struct choice_types<std::variant<Fst<A>, Snd<B>>> {
    using fst = A;
    using snd = B;
};

// The two primitives handed to Monad::Make, through which join, ignore, all and the infix map
// operator are obtained.
struct list_monad {
    template <typename T, typename F>
    static auto bind(const t<T>& l, F&& f) {
        return Plinth_list::concat_map(l, std::forward<F>(f));
    }
    template <typename T>
    static t<std::decay_t<T>> return_(T&& x) {
        t<std::decay_t<T>> out;
        out.push_back(std::forward<T>(x));
        return out;
    }
};
// An alias template is needed here because Monad::Make takes the list type as a template, not as a
// finished type.
template <typename T>
using list_of = std::vector<T>;
using monad = Monad::Make<list_of, list_monad>;

// Positions [begin, begin + n) as a fresh list.
template <typename T>
t<T> range_of(const t<T>& l, size_t begin, size_t n) {
    // No bounds are checked: callers must ensure that begin + n does not exceed the size. take,
    // drop and split_n clamp for this, and sub throws.
    return t<T>(l.begin() + static_cast<std::ptrdiff_t>(begin),
                l.begin() + static_cast<std::ptrdiff_t>(begin + n));
}
}  // namespace detail

// ---- S-expression form ----

template <typename F, typename T>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_elt, const t<T>& l) {
    return parenlib::Conv::sexp_of_list(std::forward<F>(sexp_of_elt), l);
}

template <typename F>
auto t_of_sexp(F&& elt_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::decay_t<decltype(elt_of_sexp(s))>> {
    // Only No_variant_match is converted into the other error; any other exception from the
    // element converter goes on to the caller.
    try {
        return parenlib::Conv::list_of_sexp(std::forward<F>(elt_of_sexp), s);
    } catch (const parenlib::Conv_error::No_variant_match& e) {
        parenlib::Conv_error::no_matching_variant_found(e.text(), e.sexp());
    }
}

// ---- Construction and access ----

template <typename T>
int64_t length(const t<T>& l) {
    return static_cast<int64_t>(l.size());
}

template <typename T>
bool is_empty(const t<T>& l) {
    return l.empty();
}

template <typename T>
std::optional<T> hd(const t<T>& l) {
    return l.empty() ? std::nullopt : std::optional<T>(l.front());
}

// An empty list has no tail and gives nullopt, while a one-element list gives an engaged optional
// holding an empty list.
template <typename T>
std::optional<t<T>> tl(const t<T>& l) {
    return l.empty() ? std::nullopt : std::optional<t<T>>(t<T>(l.begin() + 1, l.end()));
}

// An empty list throws Failure here and in tl_exn, but last_exn throws Invalid_argument, so
// handlers must tell them apart.
template <typename T>
T hd_exn(const t<T>& l) {
    if (l.empty()) {
        throw parenlib::Failure("hd");
    }
    return l.front();
}

template <typename T>
t<T> tl_exn(const t<T>& l) {
    if (l.empty()) {
        throw parenlib::Failure("tl");
    }
    return t<T>(l.begin() + 1, l.end());
}

// The index is compared as a signed number before the cast, so negative values give nullopt
// instead of wrapping to a large position.
template <typename T>
std::optional<T> nth(const t<T>& l, int64_t n) {
    if (n < 0 || n >= length(l)) {
        return std::nullopt;
    }
    return l[static_cast<size_t>(n)];
}

template <typename T>
T nth_exn(const t<T>& l, int64_t n) {
    if (n < 0 || n >= length(l)) {
        detail::raise_nth_exn(n, length(l));
    }
    return l[static_cast<size_t>(n)];
}

template <typename T>
std::optional<T> last(const t<T>& l) {
    return l.empty() ? std::nullopt : std::optional<T>(l.back());
}

template <typename T>
T last_exn(const t<T>& l) {
    if (l.empty()) {
        throw parenlib::Invalid_argument("Plinth_list.last");
    }
    return l.back();
}

// Copies the whole of l behind x, so the cost grows with the list; building a long list by
// repeated cons is quadratic.
template <typename T>
t<T> cons(T x, const t<T>& l) {
    t<T> out;
    out.reserve(l.size() + 1);
    out.push_back(std::move(x));
    out.insert(out.end(), l.begin(), l.end());
    return out;
}

// ---- Reversal, concatenation, mapping ----

template <typename T>
t<T> rev(const t<T>& l) {
    return t<T>(l.rbegin(), l.rend());
}

// Only l1 is reversed: [1,2] and [3,4] give [2,1,3,4].
template <typename T>
t<T> rev_append(const t<T>& l1, const t<T>& l2) {
    t<T> out;
    out.reserve(l1.size() + l2.size());
    out.insert(out.end(), l1.rbegin(), l1.rend());
    out.insert(out.end(), l2.begin(), l2.end());
    return out;
}

// Callers must not rely on the order. [1,2] with [3] comes back as [2,1,3], yet [1,2] with an
// empty list comes back as [1,2], because the shortcuts return the other list as it is.
template <typename T>
t<T> unordered_append(const t<T>& l1, const t<T>& l2) {
    if (l1.empty()) {
        return l2;
    }
    if (l2.empty()) {
        return l1;
    }
    return Plinth_list::rev_append(l1, l2);
}

template <typename T>
t<T> append(const t<T>& l1, const t<T>& l2) {
    t<T> out;
    out.reserve(l1.size() + l2.size());
    out.insert(out.end(), l1.begin(), l1.end());
    out.insert(out.end(), l2.begin(), l2.end());
    return out;
}

template <typename T, typename F>
auto map(const t<T>& l, F&& f) {
    t<detail::result_of<T, F>> out;
    out.reserve(l.size());
    for (const auto& x : l) {
        out.push_back(f(x));
    }
    return out;
}

// f is passed as an lvalue and runs in input order; only the results are turned round. Squaring
// [1,2,3] calls f on 1, 2, 3 and returns [9,4,1].
template <typename T, typename F>
auto rev_map(const t<T>& l, F&& f) {
    auto out = Plinth_list::map(l, f);
    std::reverse(out.begin(), out.end());
    return out;
}

template <typename T, typename U, typename F>
t<U> rev_map_append(const t<T>& l1, const t<U>& l2, F&& f) {
    t<U> out;
    out.reserve(l1.size() + l2.size());
    for (const auto& x : l1) {
        out.push_back(f(x));
    }
    // The reversal has to come before l2 is appended, or l2 would be reversed too. Adding 10 over
    // l1 = [1,2] with l2 = [5] gives [11,12], then [12,11], then [12,11,5].
    std::reverse(out.begin(), out.end());
    out.insert(out.end(), l2.begin(), l2.end());
    return out;
}

template <typename T, typename F>
auto mapi(const t<T>& l, F&& f) {
    t<detail::result_of_i<T, F>> out;
    out.reserve(l.size());
    int64_t i = 0;
    for (const auto& x : l) {
        out.push_back(f(i++, x));
    }
    return out;
}

// The indices are those of the input, not of the reversed output: for [a,b] the result is [f(1,b),
// f(0,a)].
template <typename T, typename F>
auto rev_mapi(const t<T>& l, F&& f) {
    auto out = Plinth_list::mapi(l, f);
    std::reverse(out.begin(), out.end());
    return out;
}

template <typename T, typename F>
auto concat_map(const t<T>& l, F&& f) {
    // The result has the container type f returns, so an empty input still yields a correctly
    // typed empty list.
    detail::result_of<T, F> out;
    for (const auto& x : l) {
        // `part` is a local copy even if f returns a reference, so its elements can be moved out
        // without disturbing storage that f refers to.
        auto part = f(x);
        out.insert(out.end(), std::make_move_iterator(part.begin()),
                   std::make_move_iterator(part.end()));
    }
    return out;
}

template <typename T, typename F>
auto concat_mapi(const t<T>& l, F&& f) {
    detail::result_of_i<T, F> out;
    int64_t i = 0;
    for (const auto& x : l) {
        auto part = f(i++, x);
        out.insert(out.end(), std::make_move_iterator(part.begin()),
                   std::make_move_iterator(part.end()));
    }
    return out;
}

template <typename T>
t<T> concat(const t<t<T>>& ls) {
    // The sizes are summed first so that the result is allocated once.
    size_t n = 0;
    for (const auto& l : ls) {
        n += l.size();
    }
    t<T> out;
    out.reserve(n);
    for (const auto& l : ls) {
        out.insert(out.end(), l.begin(), l.end());
    }
    return out;
}

// Gives the reverse of concat, [[1,2],[3]] becoming [3,2,1]; callers should treat the order as
// unspecified.
template <typename T>
t<T> concat_no_order(const t<t<T>>& ls) {
    t<T> out = Plinth_list::concat(ls);
    std::reverse(out.begin(), out.end());
    return out;
}

// ---- Search and tests ----

template <typename T>
bool mem(const t<T>& l, const T& a) {
    return Plinth_list::exists(l, [&a](const T& x) { return a == x; });
}

template <typename T, typename Eq>
bool mem(const t<T>& l, const T& a, Eq&& equal) {
    return Plinth_list::exists(l, [&](const T& x) { return equal(a, x); });
}

// Tests from the front and stops at the first hit, unlike Plinth_array::exists, which starts at
// the back.
template <typename T, typename F>
bool exists(const t<T>& l, F&& f) {
    for (const auto& x : l) {
        if (f(x)) {
            return true;
        }
    }
    return false;
}

template <typename T, typename F>
bool for_all(const t<T>& l, F&& f) {
    for (const auto& x : l) {
        if (!f(x)) {
            return false;
        }
    }
    return true;
}

template <typename T, typename F>
std::optional<T> find(const t<T>& l, F&& f) {
    for (const auto& x : l) {
        if (f(x)) {
            return x;
        }
    }
    return std::nullopt;
}

template <typename T, typename F>
T find_exn(const t<T>& l, F&& f) {
    for (const auto& x : l) {
        if (f(x)) {
            return x;
        }
    }
    throw parenlib::Not_found();
}

// f must return an optional; the first engaged one is returned and the later elements are not
// visited.
template <typename T, typename F>
auto find_map(const t<T>& l, F&& f) -> std::invoke_result_t<F&, const T&> {
    for (const auto& x : l) {
        auto r = f(x);
        if (r.has_value()) {
            return r;
        }
    }
    return std::nullopt;
}

template <typename T, typename F>
std::optional<std::pair<int64_t, T>> findi(const t<T>& l, F&& f) {
    int64_t i = 0;
    for (const auto& x : l) {
        if (f(i, x)) {
            return std::pair<int64_t, T>(i, x);
        }
        // Advanced only after a miss, so the index returned above belongs to the matching element.
        ++i;
    }
    return std::nullopt;
}

template <typename T, typename F>
int64_t count(const t<T>& l, F&& f) {
    int64_t n = 0;
    for (const auto& x : l) {
        if (f(x)) {
            ++n;
        }
    }
    return n;
}

// ---- Traversal and folding ----

template <typename T, typename F>
void iter(const t<T>& l, F&& f) {
    for (const auto& x : l) {
        f(x);
    }
}

template <typename T, typename F>
void iteri(const t<T>& l, F&& f) {
    int64_t i = 0;
    for (const auto& x : l) {
        f(i++, x);
    }
}

template <typename T, typename Acc, typename F>
Acc fold(const t<T>& l, Acc init, F&& f) {
    for (const auto& x : l) {
        init = f(std::move(init), x);
    }
    return init;
}

template <typename T, typename Acc, typename F>
Acc fold_left(const t<T>& l, Acc init, F&& f) {
    return Plinth_list::fold(l, std::move(init), std::forward<F>(f));
}

// The callback takes the index first, then the accumulator, then the element.
template <typename T, typename Acc, typename F>
Acc foldi(const t<T>& l, Acc init, F&& f) {
    int64_t i = 0;
    for (const auto& x : l) {
        init = f(i++, std::move(init), x);
    }
    return init;
}

// Starts from the last element, and the callback takes the element before the accumulator.
// Subtraction over [1,2,3] with init 0 computes 3-0 = 3, 2-3 = -1, 1-(-1) = 2.
template <typename T, typename F, typename Acc>
Acc fold_right(const t<T>& l, F&& f, Acc init) {
    for (auto it = l.rbegin(); it != l.rend(); ++it) {
        init = f(*it, std::move(init));
    }
    return init;
}

// The first element seeds the accumulator, so a single-element list is returned without calling f,
// and the result has the element type. Subtraction over [1,2,3] gives (1-2)-3 = -4.
template <typename T, typename F>
std::optional<T> reduce(const t<T>& l, F&& f) {
    if (l.empty()) {
        return std::nullopt;
    }
    T acc = l.front();
    for (size_t i = 1; i < l.size(); ++i) {
        acc = f(std::move(acc), l[i]);
    }
    return acc;
}

template <typename T, typename F>
T reduce_exn(const t<T>& l, F&& f) {
    // Must precede the dereference below, since reduce has no value to give for an empty list.
    if (l.empty()) {
        throw parenlib::Invalid_argument("List.reduce_exn");
    }
    return *Plinth_list::reduce(l, std::forward<F>(f));
}

template <typename T>
t<T> to_list(const t<T>& l) {
    return l;
}

template <typename T>
std::vector<T> to_array(const t<T>& l) {
    return l;
}

template <typename A, typename B>
std::pair<t<A>, t<B>> unzip(const t<std::pair<A, B>>& l) {
    std::pair<t<A>, t<B>> out;
    out.first.reserve(l.size());
    out.second.reserve(l.size());
    for (const auto& [a, b] : l) {
        out.first.push_back(a);
        out.second.push_back(b);
    }
    return out;
}

// ---- Filtering, sorting, merging, grouping ----

template <typename T, typename F>
t<T> filter(const t<T>& l, F&& f) {
    t<T> out;
    for (const auto& x : l) {
        if (f(x)) {
            out.push_back(x);
        }
    }
    return out;
}

template <typename T, typename F>
t<T> rev_filter(const t<T>& l, F&& f) {
    t<T> out = Plinth_list::filter(l, f);
    std::reverse(out.begin(), out.end());
    return out;
}

template <typename T, typename F>
t<T> filteri(const t<T>& l, F&& f) {
    t<T> out;
    int64_t i = 0;
    for (const auto& x : l) {
        if (f(i++, x)) {
            out.push_back(x);
        }
    }
    return out;
}

// f must return an optional, whose value_type becomes the element type. Engaged values are moved
// out of the local result and keep the input order.
template <typename T, typename F>
auto filter_map(const t<T>& l, F&& f) {
    t<typename detail::result_of<T, F>::value_type> out;
    for (const auto& x : l) {
        auto r = f(x);
        if (r.has_value()) {
            out.push_back(*std::move(r));
        }
    }
    return out;
}

// The index counts input elements, including those for which f returned nothing.
template <typename T, typename F>
auto filter_mapi(const t<T>& l, F&& f) {
    t<typename detail::result_of_i<T, F>::value_type> out;
    int64_t i = 0;
    for (const auto& x : l) {
        auto r = f(i++, x);
        if (r.has_value()) {
            out.push_back(*std::move(r));
        }
    }
    return out;
}

template <typename T, typename F>
auto rev_filter_map(const t<T>& l, F&& f) {
    auto out = Plinth_list::filter_map(l, f);
    std::reverse(out.begin(), out.end());
    return out;
}

template <typename T, typename F>
auto rev_filter_mapi(const t<T>& l, F&& f) {
    auto out = Plinth_list::filter_mapi(l, f);
    std::reverse(out.begin(), out.end());
    return out;
}

template <typename T>
t<T> filter_opt(const t<std::optional<T>>& l) {
    t<T> out;
    for (const auto& x : l) {
        if (x.has_value()) {
            out.push_back(*x);
        }
    }
    return out;
}

// Sorts a copy with a stable algorithm, so equal elements keep their input order; dedup relies on
// this. The lambda makes cmp a strict "less than", as the sorting code needs.
template <typename T, typename Cmp>
t<T> sort(const t<T>& l, Cmp&& cmp) {
    t<T> out = l;
    plinth::detail::Sorting::stable_sort(out.begin(), out.end(),
                                         [&cmp](const T& a, const T& b) { return cmp(a, b) < 0; });
    return out;
}

template <typename T, typename Cmp>
t<T> stable_sort(const t<T>& l, Cmp&& cmp) {
    // sort is already stable, so both names give the same result.
    return Plinth_list::sort(l, std::forward<Cmp>(cmp));
}

// Both inputs must already be sorted by cmp, otherwise the output is merely interleaved.
template <typename T, typename Cmp>
t<T> merge(const t<T>& l1, const t<T>& l2, Cmp&& cmp) {
    t<T> out;
    out.reserve(l1.size() + l2.size());
    size_t i = 0;
    size_t j = 0;
    while (i < l1.size() && j < l2.size()) {
        // Ties go to l1, which keeps the merge stable: elements of l1 come before equal ones from
        // l2.
        if (cmp(l1[i], l2[j]) <= 0) {
            out.push_back(l1[i++]);
        } else {
            out.push_back(l2[j++]);
        }
    }
    // The loop ends when one list is used up, so at most one of these two insertions adds
    // anything.
    out.insert(out.end(), l1.begin() + static_cast<std::ptrdiff_t>(i), l1.end());
    out.insert(out.end(), l2.begin() + static_cast<std::ptrdiff_t>(j), l2.end());
    return out;
}

template <typename T, typename Brk>
t<t<T>> groupi(const t<T>& l, Brk&& break_) {
    t<t<T>> out;
    for (size_t i = 0; i < l.size(); ++i) {
        // The test for i == 0 opens the first group, so out.back() below is valid, and it also
        // keeps break_ from reading before the list. break_ gets the index of the right-hand
        // element of the pair. Breaking where neighbours differ turns [1,1,2] into [[1,1],[2]]; an
        // empty list gives no groups.
        if (i == 0 || break_(static_cast<int64_t>(i), l[i - 1], l[i])) {
            out.emplace_back();
        }
        out.back().push_back(l[i]);
    }
    return out;
}

template <typename T, typename Brk>
t<t<T>> group(const t<T>& l, Brk&& break_) {
    return Plinth_list::groupi(l,
                               [&break_](int64_t, const T& p, const T& x) { return break_(p, x); });
}

template <typename T, typename Cmp>
bool is_sorted(const t<T>& l, Cmp&& cmp) {
    // Starting at 1 makes lists of zero or one element sorted without calling cmp.
    for (size_t i = 1; i < l.size(); ++i) {
        if (cmp(l[i - 1], l[i]) > 0) {
            return false;
        }
    }
    return true;
}

// ---- Monad ----

template <typename T, typename F>
auto bind(const t<T>& l, F&& f) {
    return Plinth_list::concat_map(l, std::forward<F>(f));
}

template <typename T>
t<std::decay_t<T>> return_(T&& x) {
    return detail::list_monad::return_(std::forward<T>(x));
}

template <typename T>
t<T> join(const t<t<T>>& l) {
    return detail::monad::join(l);
}

template <typename T>
t<std::monostate> ignore(const t<T>& l) {
    return detail::monad::ignore(l);
}

template <typename T>
t<t<T>> all(const t<t<T>>& ls) {
    return detail::monad::all(ls);
}

inline t<std::monostate> all_ignore(const t<t<std::monostate>>& ls) {
    return detail::monad::all_ignore(ls);
}

namespace Monad_infix {
template <typename T, typename F>
auto operator>>=(const t<T>& l, F&& f) {
    return Plinth_list::bind(l, std::forward<F>(f));
}
// This operator maps: f returns a plain element, while for >>= it returns a list that is spliced
// into the result.
template <typename T, typename F>
auto operator|(const t<T>& l, F&& f) {
    return detail::monad::map(l, std::forward<F>(f));
}
}  // namespace Monad_infix

// ---- Partitioning, splitting, positions ----

template <typename T, typename F>
auto partition_map(const t<T>& l, F&& f) {
    using types = detail::choice_types<detail::result_of<T, F>>;
    std::pair<t<typename types::fst>, t<typename types::snd>> out;
    for (const auto& x : l) {
        auto c = f(x);
        // The alternative is picked by position, not by type, so the split also works when both
        // sides carry the same type. `c` is local, so its value can be moved out.
        if (auto* a = std::get_if<0>(&c)) {
            out.first.push_back(std::move(a->value));
        } else {
            out.second.push_back(std::move(std::get<1>(c).value));
        }
    }
    return out;
}

// Both lists keep the input order, and f is called exactly once per element.
template <typename T, typename F>
std::pair<t<T>, t<T>> partition_tf(const t<T>& l, F&& f) {
    std::pair<t<T>, t<T>> out;
    for (const auto& x : l) {
        (f(x) ? out.first : out.second).push_back(x);
    }
    return out;
}

template <typename T>
std::pair<t<T>, t<T>> split_n(const t<T>& l, int64_t n) {
    // The sign is tested before the cast, since a negative n would become a huge size_t and select
    // the whole list. With three elements, n = -1 gives k = 0 and n = 5 gives k = 3, leaving the
    // second list empty. take and drop clamp the same way.
    const size_t k = n <= 0 ? 0 : std::min(static_cast<size_t>(n), l.size());
    return {detail::range_of(l, 0, k), detail::range_of(l, k, l.size() - k)};
}

template <typename T>
t<T> take(const t<T>& l, int64_t n) {
    const size_t k = n <= 0 ? 0 : std::min(static_cast<size_t>(n), l.size());
    return detail::range_of(l, 0, k);
}

template <typename T>
t<T> drop(const t<T>& l, int64_t n) {
    const size_t k = n <= 0 ? 0 : std::min(static_cast<size_t>(n), l.size());
    return detail::range_of(l, k, l.size() - k);
}

template <typename T, typename F>
t<T> take_while(const t<T>& l, F&& f) {
    size_t k = 0;
    // The bound is tested before f is called, so l[k] is always valid. f is not called again after
    // its first false result.
    while (k < l.size() && f(l[k])) {
        ++k;
    }
    return detail::range_of(l, 0, k);
}

// Only the leading run is dropped; later elements that satisfy f are kept. Dropping while x < 3
// from [1,4,2] gives [4,2].
template <typename T, typename F>
t<T> drop_while(const t<T>& l, F&& f) {
    size_t k = 0;
    while (k < l.size() && f(l[k])) {
        ++k;
    }
    return detail::range_of(l, k, l.size() - k);
}

template <typename T>
t<T> sub(const t<T>& l, int64_t start, int64_t len) {
    // Subtracting len avoids overflow in start + len. With length 4 and start 3, len 2 is rejected
    // because 3 > 2, while start 4 with len 0 gives an empty list.
    if (start < 0 || len < 0 || start > length(l) - len) {
        throw parenlib::Invalid_argument("List.sub");
    }
    return detail::range_of(l, static_cast<size_t>(start), static_cast<size_t>(len));
}

// The shared slice turns start and stop into a start and a length, and sub then checks that range
// before copying.
template <typename T>
t<T> slice(const t<T>& l, int64_t start, int64_t stop) {
    return Ordered_collection_common::slice(
        [](const t<T>& c) { return Plinth_list::length(c); },
        [](const t<T>& c, int64_t s, int64_t n) { return Plinth_list::sub(c, s, n); }, l, start,
        stop);
}

template <typename F>
auto init(int64_t n, F&& f) {
    using R = std::decay_t<std::invoke_result_t<F&, int64_t>>;
    // Checked before f runs and before the cast to size_t below, where a negative n would request
    // an enormous reservation.
    if (n < 0) {
        detail::raise_init(n);
    }
    t<R> out;
    out.reserve(static_cast<size_t>(n));
    // f is called from the highest index down and the results are reversed afterwards. For n = 3
    // the calls are f(2), f(1), f(0) and the list is [f(0), f(1), f(2)], so a callback with side
    // effects sees the opposite order from Plinth_array::init.
    for (int64_t i = n - 1; i >= 0; --i) {
        out.push_back(f(i));
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// The first list varies slowest: [1,2] and [x,y] give (1,x), (1,y), (2,x), (2,y). If either list
// is empty, so is the result.
template <typename A, typename B>
t<std::pair<A, B>> cartesian_product(const t<A>& l1, const t<B>& l2) {
    t<std::pair<A, B>> out;
    out.reserve(l1.size() * l2.size());
    for (const auto& a : l1) {
        for (const auto& b : l2) {
            out.emplace_back(a, b);
        }
    }
    return out;
}

// ---- Duplicates ----

template <typename T, typename Cmp>
t<T> dedup(const t<T>& l, Cmp&& compare) {
    // The code below takes sorted.back(), which needs at least one element.
    if (l.empty()) {
        return {};
    }
    // Decreasing stable order keeps each class's members in input order, so keeping the last
    // of each run keeps the class's last occurrence; the kept elements come out decreasing.
    t<T> sorted = Plinth_list::sort(l, [&](const T& a, const T& b) { return compare(b, a); });
    t<T> out;
    // Each element is kept only if the next one differs. Comparing by number, [2a,1b,2c] sorts to
    // [2a,2c,1b]; 2a is dropped, 2c is kept, and 1b follows as the last element. The reversal then
    // gives [1b,2c].
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        if (compare(sorted[i], sorted[i + 1]) != 0) {
            out.push_back(sorted[i]);
        }
    }
    // Nothing follows the last element, so it always ends its run and is kept without a
    // comparison.
    out.push_back(sorted.back());
    std::reverse(out.begin(), out.end());
    return out;
}

template <typename T>
t<T> dedup(const t<T>& l) {
    return Plinth_list::dedup(l, detail::poly_compare<T>);
}

// dedup keeps one element per class, so a shorter result means that at least two elements compared
// equal.
template <typename T, typename Cmp>
bool contains_dup(const t<T>& l, Cmp&& compare) {
    return Plinth_list::dedup(l, std::forward<Cmp>(compare)).size() < l.size();
}

template <typename T>
bool contains_dup(const t<T>& l) {
    return Plinth_list::contains_dup(l, detail::poly_compare<T>);
}

// Sorting brings equal elements together, so checking neighbours is enough. The duplicate returned
// is from the smallest repeated class, not the first repeated in the input: [3,1,3,1] gives 1.
template <typename T, typename Cmp>
std::optional<T> find_a_dup(const t<T>& l, Cmp&& compare) {
    const t<T> sorted = Plinth_list::sort(l, compare);
    // Written as i + 1 < size because size - 1 would wrap for an empty list.
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        if (compare(sorted[i], sorted[i + 1]) == 0) {
            return sorted[i];
        }
    }
    return std::nullopt;
}

template <typename T>
std::optional<T> find_a_dup(const t<T>& l) {
    return Plinth_list::find_a_dup(l, detail::poly_compare<T>);
}

template <typename T, typename ToSexp>
void exn_if_dup(const t<T>& l, ToSexp sexp_of_elt, dup_options<T> o) {
    // Without a comparison in the options, elements are compared through operator<.
    std::optional<T> dup =
        o.compare ? Plinth_list::find_a_dup(l, o.compare) : Plinth_list::find_a_dup(l);
    if (dup.has_value()) {
        // The closure owns the duplicate and the converter, so it does not refer to the list or to
        // this call's locals when it is used later. The converter is not touched when there is no
        // duplicate.
        throw Duplicate_found([d = *std::move(dup), f = std::move(sexp_of_elt)] { return f(d); },
                              std::move(o.context));
    }
}

// ---- Order, equality, rendering, permutation, transposition ----

template <typename T, typename Cmp>
int compare(const t<T>& l1, const t<T>& l2, Cmp&& cmp) {
    // Lexicographic order: the first differing pair decides, and its cmp result is returned as it
    // is. If the common part is equal, the shorter list is smaller, so [1,2] comes before [1,2,0],
    // while [2] comes after [1,9].
    const size_t n = std::min(l1.size(), l2.size());
    for (size_t i = 0; i < n; ++i) {
        const int c = cmp(l1[i], l2[i]);
        if (c != 0) {
            return c;
        }
    }
    if (l1.size() == l2.size()) {
        return 0;
    }
    return l1.size() < l2.size() ? -1 : 1;
}

// The common prefix is compared before the lengths, so eq can run, and have side effects, even
// when the lengths differ; Plinth_array::equal checks the lengths first.
template <typename T, typename Eq>
bool equal(const t<T>& l1, const t<T>& l2, Eq&& eq) {
    const size_t n = std::min(l1.size(), l2.size());
    for (size_t i = 0; i < n; ++i) {
        if (!eq(l1[i], l2[i])) {
            return false;
        }
    }
    return l1.size() == l2.size();
}

template <typename T, typename F>
std::string to_string(const t<T>& l, F&& f) {
    std::vector<parenlib::Sexp::t> atoms;
    atoms.reserve(l.size());
    for (const auto& x : l) {
        // Each rendered element becomes one atom, which leaves separators and any quoting to the
        // printer. The explicit std::string lets f return anything a string can be built from.
        atoms.push_back(parenlib::Sexp::atom(std::string(f(x))));
    }
    return parenlib::Sexp::to_string_mach(parenlib::Sexp::list(std::move(atoms)));
}

template <typename T>
t<T> permute(const t<T>& l, Plinth_random::State::t& s) {
    // Lists of zero or one element draw nothing from the random state, and lists of two draw a
    // single boolean. Changing these shortcuts would change the results that later draws from the
    // same state produce.
    if (l.size() < 2) {
        return l;
    }
    if (l.size() == 2) {
        return Plinth_random::State::bool_(s) ? t<T>{l[1], l[0]} : l;
    }
    t<T> out = l;
    Array_permute::permute(out, s);
    return out;
}

template <typename T>
t<T> permute(const t<T>& l) {
    return Plinth_list::permute(l, Plinth_random::State::default_());
}

template <typename T>
std::optional<t<t<T>>> transpose(const t<t<T>>& rows) {
    // Peeling one column at a time ends with some rows empty and others not exactly when the
    // lengths differ.
    for (const auto& row : rows) {
        // rows.front() is valid here because the loop body runs only when there is at least one
        // row.
        if (row.size() != rows.front().size()) {
            return std::nullopt;
        }
    }
    // With no rows there is no front to read, so the width is 0 and the result is empty.
    // [[1,2,3],[4,5,6]] has width 3 and becomes [[1,4],[2,5],[3,6]], while rows that are all empty
    // also give an empty list, so their number is lost.
    const size_t width = rows.empty() ? 0 : rows.front().size();
    t<t<T>> columns(width);
    for (size_t j = 0; j < width; ++j) {
        columns[j].reserve(rows.size());
        for (const auto& row : rows) {
            columns[j].push_back(row[j]);
        }
    }
    return columns;
}

template <typename T>
t<t<T>> transpose_exn(const t<t<T>>& rows) {
    auto columns = Plinth_list::transpose(rows);
    if (!columns.has_value()) {
        // The row lengths are gathered only on failure, to be carried by the exception.
        std::vector<int64_t> lengths;
        for (const auto& row : rows) {
            lengths.push_back(static_cast<int64_t>(row.size()));
        }
        throw detail::Transpose_got_lists_of_different_lengths(std::move(lengths));
    }
    return *std::move(columns);
}

// ---- Association lists ----

namespace Assoc {
// Drops every pair whose key matches, not just the first, and keeps the others in order. `equal`
// takes the searched key first and the stored key second.
template <typename K, typename V, typename Eq>
t<K, V> remove(const t<K, V>& l, const K& key, Eq&& equal) {
    return Plinth_list::filter(l, [&](const std::pair<K, V>& p) { return !equal(key, p.first); });
}

template <typename K, typename V>
t<K, V> remove(const t<K, V>& l, const K& key) {
    return Assoc::remove(l, key, std::equal_to<K>());
}

// Old pairs with the key are removed and the new one goes in front, so updating also moves the
// key: setting b to 3 in [(a,1),(b,2)] gives [(b,3),(a,1)].
template <typename K, typename V, typename Eq>
t<K, V> add(const t<K, V>& l, const K& key, const V& value, Eq&& equal) {
    return Plinth_list::cons(std::pair<K, V>(key, value), Assoc::remove(l, key, equal));
}

template <typename K, typename V>
t<K, V> add(const t<K, V>& l, const K& key, const V& value) {
    return Assoc::add(l, key, value, std::equal_to<K>());
}

// The first matching pair wins, so a later pair with the same key is hidden until the earlier one
// is removed.
template <typename K, typename V, typename Eq>
std::optional<V> find(const t<K, V>& l, const K& key, Eq&& equal) {
    for (const auto& [k, v] : l) {
        if (equal(key, k)) {
            return v;
        }
    }
    return std::nullopt;
}

template <typename K, typename V>
std::optional<V> find(const t<K, V>& l, const K& key) {
    return Assoc::find(l, key, std::equal_to<K>());
}

template <typename K, typename V, typename Eq>
V find_exn(const t<K, V>& l, const K& key, Eq&& equal) {
    auto v = Assoc::find(l, key, equal);
    if (!v.has_value()) {
        throw parenlib::Not_found();
    }
    return *std::move(v);
}

template <typename K, typename V>
V find_exn(const t<K, V>& l, const K& key) {
    return Assoc::find_exn(l, key, std::equal_to<K>());
}

// Goes through find, so the value is copied even though only its presence matters.
template <typename K, typename V, typename Eq>
bool mem(const t<K, V>& l, const K& key, Eq&& equal) {
    return Assoc::find(l, key, equal).has_value();
}

template <typename K, typename V>
bool mem(const t<K, V>& l, const K& key) {
    return Assoc::mem(l, key, std::equal_to<K>());
}

// f sees only the value; keys, their order and any repeated keys are carried over.
template <typename K, typename V, typename F>
auto map(const t<K, V>& l, F&& f) {
    using R = std::decay_t<std::invoke_result_t<F&, const V&>>;
    t<K, R> out;
    out.reserve(l.size());
    for (const auto& [k, v] : l) {
        out.emplace_back(k, f(v));
    }
    return out;
}

// Equal values are not merged: [(a,1),(b,1)] becomes [(1,a),(1,b)], where looking up 1 finds only
// a.
template <typename K, typename V>
t<V, K> inverse(const t<K, V>& l) {
    t<V, K> out;
    out.reserve(l.size());
    for (const auto& [k, v] : l) {
        out.emplace_back(v, k);
    }
    return out;
}

template <typename FK, typename FV, typename K, typename V>
parenlib::Sexp::t sexp_of_t(FK&& sexp_of_key, FV&& sexp_of_value, const t<K, V>& l) {
    return parenlib::Conv::sexp_of_list(
        [&](const std::pair<K, V>& p) {
            return parenlib::Sexp::list({sexp_of_key(p.first), sexp_of_value(p.second)});
        },
        l);
}

template <typename FK, typename FV>
auto t_of_sexp(FK&& key_of_sexp, FV&& value_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::decay_t<decltype(key_of_sexp(s))>, std::decay_t<decltype(value_of_sexp(s))>> {
    using K = std::decay_t<decltype(key_of_sexp(s))>;
    using V = std::decay_t<decltype(value_of_sexp(s))>;
    try {
        return parenlib::Conv::list_of_sexp(
            [&](const parenlib::Sexp::t& x) {
                // An atom is ruled out first, so items() is read only on a list, and the size test
                // makes the two accesses below valid.
                if (x.is_atom() || x.items().size() != 2) {
                    parenlib::Conv_error::tuple_of_size_n_expected("plinth_list.Assoc.t", 2, x);
                }
                // Separate locals fix the order of conversion: the key is converted before the
                // value, so if both are malformed the key's error is reported. As arguments of one
                // call their order would be unspecified.
                K k = key_of_sexp(x.items()[0]);
                V v = value_of_sexp(x.items()[1]);
                return std::pair<K, V>(std::move(k), std::move(v));
            },
            s);
    } catch (const parenlib::Conv_error::No_variant_match& e) {
        parenlib::Conv_error::no_matching_variant_found(e.text(), e.sexp());
    }
}
}  // namespace Assoc

// ---- Two and three lists ----

template <typename A, typename B, typename F>
void iter2_exn(const t<A>& l1, const t<B>& l2, F&& f) {
    detail::check_length2("iter2_exn", l1.size(), l2.size());
    for (size_t i = 0; i < l1.size(); ++i) {
        f(l1[i], l2[i]);
    }
}

// f runs front to back over the pairs and the finished results are reversed.
template <typename A, typename B, typename F>
auto rev_map2_exn(const t<A>& l1, const t<B>& l2, F&& f) {
    detail::check_length2("rev_map2_exn", l1.size(), l2.size());
    using R = std::decay_t<std::invoke_result_t<F&, const A&, const B&>>;
    t<R> out;
    out.reserve(l1.size());
    for (size_t i = 0; i < l1.size(); ++i) {
        out.push_back(f(l1[i], l2[i]));
    }
    std::reverse(out.begin(), out.end());
    return out;
}

template <typename A, typename B, typename F>
auto map2_exn(const t<A>& l1, const t<B>& l2, F&& f) {
    // This second reversal cancels the one in rev_map2_exn, so the results are in input order, and
    // so are the calls of f. A length mismatch is reported under the name rev_map2_exn, for
    // zip_exn as well.
    auto out = Plinth_list::rev_map2_exn(l1, l2, std::forward<F>(f));
    std::reverse(out.begin(), out.end());
    return out;
}

template <typename A, typename B, typename Acc, typename F>
Acc fold2_exn(const t<A>& l1, const t<B>& l2, Acc init, F&& f) {
    detail::check_length2("fold2_exn", l1.size(), l2.size());
    for (size_t i = 0; i < l1.size(); ++i) {
        init = f(std::move(init), l1[i], l2[i]);
    }
    return init;
}

// Stops at the first failing pair, scanning from the front; two empty lists give true. Unequal
// lengths are reported even if an early pair would have failed.
template <typename A, typename B, typename F>
bool for_all2_exn(const t<A>& l1, const t<B>& l2, F&& f) {
    detail::check_length2("for_all2_exn", l1.size(), l2.size());
    for (size_t i = 0; i < l1.size(); ++i) {
        if (!f(l1[i], l2[i])) {
            return false;
        }
    }
    return true;
}

template <typename A, typename B, typename F>
bool exists2_exn(const t<A>& l1, const t<B>& l2, F&& f) {
    detail::check_length2("exists2_exn", l1.size(), l2.size());
    for (size_t i = 0; i < l1.size(); ++i) {
        if (f(l1[i], l2[i])) {
            return true;
        }
    }
    return false;
}

template <typename A, typename B>
t<std::pair<A, B>> zip_exn(const t<A>& l1, const t<B>& l2) {
    return Plinth_list::map2_exn(l1, l2,
                                 [](const A& a, const B& b) { return std::pair<A, B>(a, b); });
}

template <typename A, typename B>
std::optional<t<std::pair<A, B>>> zip(const t<A>& l1, const t<B>& l2) {
    // Tested here so that unequal lengths give nullopt and never reach the length check behind
    // zip_exn.
    if (l1.size() != l2.size()) {
        return std::nullopt;
    }
    return Plinth_list::zip_exn(l1, l2);
}

template <typename A, typename B, typename C, typename F>
auto rev_map3_exn(const t<A>& l1, const t<B>& l2, const t<C>& l3, F&& f) {
    // All three sizes must agree, since the loop indexes l2 and l3 by the size of l1.
    detail::check_length3("rev_map3", l1.size(), l2.size(), l3.size());
    using R = std::decay_t<std::invoke_result_t<F&, const A&, const B&, const C&>>;
    t<R> out;
    out.reserve(l1.size());
    for (size_t i = 0; i < l1.size(); ++i) {
        out.push_back(f(l1[i], l2[i], l3[i]));
    }
    std::reverse(out.begin(), out.end());
    return out;
}

template <typename A, typename B, typename C, typename F>
auto map3_exn(const t<A>& l1, const t<B>& l2, const t<C>& l3, F&& f) {
    // As with map2_exn, the second reversal restores input order, and a mismatch is reported under
    // the name used by rev_map3_exn.
    auto out = Plinth_list::rev_map3_exn(l1, l2, l3, std::forward<F>(f));
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace plinth::Plinth_list
