/*
 * Implements list helpers: set operations, grouping, folds, extremes, longest common subsequence,
 * and merges of several ordered lists into one. The merges turn neighbouring elements into "comes
 * before" edges of a graph and sort it topologically. Elements that may repeat are first paired
 * with their occurrence number, which makes them distinct, and the numbers are dropped at the end.
 * The square functions use the same merge on the keys of rows to get a common header, then line up
 * each row's values under it.
 */
#pragma once

// Template bodies of base/plinth/extended/lib/core/extended_list.hpp.

#include <algorithm>

#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Extended_list {

namespace detail {
// Needs nothing but `<`: two values of which neither is less compare as 0.
template <typename T>
int structural_compare(const T& a, const T& b) {
    if (a < b) {
        return -1;
    }
    return b < a ? 1 : 0;
}

// l2's elements, sorted for membership tests under the structural order.
template <typename T>
t<T> member_set(const t<T>& l2) {
    t<T> s = l2;
    std::sort(s.begin(), s.end());
    return s;
}
}  // namespace detail

template <typename T>
t<T> of_option(const std::optional<T>& o) {
    return o.has_value() ? t<T>{*o} : t<T>{};
}

// Sorting l2 once makes each membership test a binary search. Elements match when neither is less
// than the other, so `<` must be a strict weak order.
template <typename T>
t<T> set_inter(const t<T>& l1, const t<T>& l2) {
    const t<T> s = detail::member_set(l2);
    return plinth::List::dedup(plinth::List::filter(
        l1, [&s](const T& x) { return std::binary_search(s.begin(), s.end(), x); }));
}

// Unlike set_inter this does not remove duplicates: {3, 1, 3, 2} without {2} is {3, 1, 3}.
template <typename T>
t<T> set_diff(const t<T>& l1, const t<T>& l2) {
    const t<T> s = detail::member_set(l2);
    return plinth::List::filter(
        l1, [&s](const T& x) { return !std::binary_search(s.begin(), s.end(), x); });
}

template <typename T, typename F, typename Eq>
auto classify(const t<T>& l, F&& f, Eq&& equal) {
    using C = std::decay_t<std::invoke_result_t<F&, const T&>>;
    // Members are gathered oldest first and reversed once at the end.
    std::vector<std::pair<C, t<T>>> classes;
    // The class just hit moves to the front, those before it follow in reverse, and those after it
    // keep their order: a hit on C in A, B, C, D gives C, B, A, D. Grouping 1, 2, 3, 4 by parity
    // ends with the even class {4, 2}, then the odd class {3, 1}.
    for (const T& x : l) {
        C c = f(x);
        size_t k = 0;
        while (k < classes.size() && !equal(classes[k].first, c)) {
            ++k;
        }
        std::vector<std::pair<C, t<T>>> next;
        next.reserve(classes.size() + 1);
        if (k < classes.size()) {
            next.push_back(std::move(classes[k]));
            next.back().second.push_back(x);
        } else {
            next.emplace_back(std::move(c), t<T>{x});
        }
        // On a miss k equals the number of classes, so this loop moves all of them and the next
        // one moves none.
        for (size_t i = std::min(k, classes.size()); i-- > 0;) {
            next.push_back(std::move(classes[i]));
        }
        for (size_t i = k + 1; i < classes.size(); ++i) {
            next.push_back(std::move(classes[i]));
        }
        classes = std::move(next);
    }
    for (auto& entry : classes) {
        std::reverse(entry.second.begin(), entry.second.end());
    }
    return classes;
}

template <typename T, typename F>
auto classify(const t<T>& l, F&& f) {
    return Extended_list::classify(l, std::forward<F>(f),
                                   [](const auto& a, const auto& b) { return a == b; });
}

template <typename T, typename F>
t<T> take_while(const t<T>& l, F&& f) {
    return plinth::List::take_while(l, std::forward<F>(f));
}

template <typename T, typename F>
std::pair<t<T>, t<T>> split_while(const t<T>& l, F&& f) {
    // The predicate runs just in this one pass; the rest is cut off by the prefix's length.
    t<T> prefix = plinth::List::take_while(l, std::forward<F>(f));
    t<T> rest(l.begin() + static_cast<std::ptrdiff_t>(prefix.size()), l.end());
    return {std::move(prefix), std::move(rest)};
}

template <typename T>
t<T> intersperse(const t<T>& l, const T& sep) {
    t<T> out;
    // The empty case is separate because 0 - 1 would wrap around in size_t.
    out.reserve(l.empty() ? 0 : 2 * l.size() - 1);
    for (size_t i = 0; i < l.size(); ++i) {
        if (i > 0) {
            out.push_back(sep);
        }
        out.push_back(l[i]);
    }
    return out;
}

template <typename T>
t<std::pair<T, int64_t>> with_index_from(int64_t start, const t<T>& l) {
    t<std::pair<T, int64_t>> out;
    out.reserve(l.size());
    for (const T& x : l) {
        out.emplace_back(x, start++);
    }
    return out;
}

template <typename T, typename A, typename F>
A fold_left_term(const t<T>& l, F&& f, A init) {
    for (const T& x : l) {
        // The accumulator is moved into f, so it must be set again from the Continue result before
        // the next round. A Final result skips the remaining elements.
        step<A> s = f(std::move(init), x);
        if (auto* fin = std::get_if<Final<A>>(&s)) {
            return std::move(fin->value);
        }
        init = std::move(std::get<Continue<A>>(s).value);
    }
    return init;
}

template <typename T, typename Cmp>
std::optional<T> max(const t<T>& l, Cmp&& cmp) {
    // The accumulator stays only when strictly greater, so on a tie the later element wins; min
    // treats ties the same way.
    return plinth::List::reduce(
        l, [&](const T& acc, const T& x) { return cmp(acc, x) > 0 ? acc : x; });
}

template <typename T>
std::optional<T> max(const t<T>& l) {
    // The qualified name turns off argument-dependent lookup, which could bring in std::max for
    // standard types.
    return Extended_list::max(l, detail::structural_compare<T>);
}

template <typename T, typename Cmp>
std::optional<T> min(const t<T>& l, Cmp&& cmp) {
    return plinth::List::reduce(
        l, [&](const T& acc, const T& x) { return cmp(acc, x) < 0 ? acc : x; });
}

template <typename T>
std::optional<T> min(const t<T>& l) {
    return Extended_list::min(l, detail::structural_compare<T>);
}

template <typename T, typename Cmp>
T max_exn(const t<T>& l, Cmp&& cmp) {
    return plinth::List::reduce_exn(
        l, [&](const T& acc, const T& x) { return cmp(acc, x) > 0 ? acc : x; });
}

template <typename T>
T max_exn(const t<T>& l) {
    return Extended_list::max_exn(l, detail::structural_compare<T>);
}

template <typename T, typename Cmp>
T min_exn(const t<T>& l, Cmp&& cmp) {
    return plinth::List::reduce_exn(
        l, [&](const T& acc, const T& x) { return cmp(acc, x) < 0 ? acc : x; });
}

template <typename T>
T min_exn(const t<T>& l) {
    return Extended_list::min_exn(l, detail::structural_compare<T>);
}

template <typename T, typename Eq>
bool equal(const t<T>& l1, const t<T>& l2, Eq&& eq) {
    return plinth::List::equal(l1, l2, std::forward<Eq>(eq));
}

template <typename T, typename Cmp>
int compare(const t<T>& l1, const t<T>& l2, Cmp&& cmp) {
    return plinth::List::compare(l1, l2, std::forward<Cmp>(cmp));
}

template <typename T>
t<T> lcs(const t<T>& a, const t<T>& b) {
    // common_start, then the same on the reversed remainders.
    size_t prefix = 0;
    // Equal ends belong to some longest common subsequence, so cutting them off shrinks the
    // quadratic table without shortening the result.
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
        ++prefix;
    }
    size_t suffix = 0;
    // The bounds leave out the prefix so that no element is counted twice: for {x} and {x, x} the
    // prefix takes the x and the suffix stays 0.
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    const size_t n = a.size() - prefix - suffix;
    const size_t m = b.size() - prefix - suffix;
    auto at = [&](size_t p) -> const T& { return a[prefix + p]; };
    auto bt = [&](size_t q) -> const T& { return b[prefix + q]; };
    // lcsTBL: T(p, q) is the length for the middle parts from p and from q.
    std::vector<int64_t> table((n + 1) * (m + 1), 0);
    // Row n and column m are never written and stay 0: they stand for a used-up middle part and
    // keep p + 1 and q + 1 inside the table.
    auto cell = [&](size_t p, size_t q) -> int64_t& { return table[p * (m + 1) + q]; };
    // Goes from the end because a cell reads its neighbours below and to the right.
    for (size_t p = n; p-- > 0;) {
        for (size_t q = m; q-- > 0;) {
            cell(p, q) =
                at(p) == bt(q) ? cell(p + 1, q + 1) + 1 : std::max(cell(p + 1, q), cell(p, q + 1));
        }
    }
    t<T> out(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(prefix));
    // lcsBacktrace.
    size_t p = 0;
    size_t q = 0;
    // For {1, 2, 3, 4} and {1, 3, 2, 4} the middles are {2, 3} and {3, 2}. At (0, 0) both
    // neighbours hold 1, and a tie steps forward in a, so 2 is skipped, 3 is matched, and the
    // result is {1, 3, 4}.
    while (p < n && q < m) {
        if (at(p) == bt(q)) {
            out.push_back(at(p));
            ++p;
            ++q;
        } else if (cell(p, q + 1) > cell(p + 1, q)) {
            ++q;
        } else {
            ++p;
        }
    }
    out.insert(out.end(), a.end() - static_cast<std::ptrdiff_t>(suffix), a.end());
    return out;
}

template <typename T>
t<std::pair<T, int64_t>> number(const t<T>& l) {
    t<std::pair<T, int64_t>> out;
    out.reserve(l.size());
    // Counts the earlier equal elements: {a, b, a} becomes (a, 0), (b, 0), (a, 1). The time is
    // quadratic in the length.
    for (size_t i = 0; i < l.size(); ++i) {
        const auto before = std::count(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(i), l[i]);
        out.emplace_back(l[i], static_cast<int64_t>(before));
    }
    return out;
}

namespace detail {

// Entries (node, successors), in the order the sort visits them; successors newest first.
template <typename T>
using dep_graph = std::vector<std::pair<T, std::vector<T>>>;

template <typename T>
auto find_entry(dep_graph<T>& g, const T& x) {
    // The iterator is valid only until the graph's next insertion or erasure.
    return std::find_if(g.begin(), g.end(), [&](const auto& e) { return e.first == x; });
}

template <typename T>
void insert_edge(dep_graph<T>& g, const T& x, const T& y) {
    const auto e = find_entry(g, x);
    if (e == g.end()) {
        g.insert(g.begin(), {x, {y}});
        return;
    }
    if (std::find(e->second.begin(), e->second.end(), y) != e->second.end()) {
        return;
    }
    // The updated entry goes first, the others follow in reverse order.
    std::pair<T, std::vector<T>> updated = std::move(*e);
    // Entry order steers how the sort places unrelated elements, so it is part of the result.
    // Updating B in A, B, C leaves B, C, A.
    updated.second.insert(updated.second.begin(), y);
    g.erase(e);
    std::reverse(g.begin(), g.end());
    g.insert(g.begin(), std::move(updated));
}

template <typename T>
void insert_node(dep_graph<T>& g, const T& z) {
    if (find_entry(g, z) == g.end()) {
        g.insert(g.begin(), {z, {}});
    }
}

template <typename T>
void add_dep_list(dep_graph<T>& g, const t<T>& l) {
    if (l.empty()) {
        return;
    }
    for (size_t i = 0; i + 1 < l.size(); ++i) {
        insert_edge(g, l[i], l[i + 1]);
    }
    // The other elements got an entry as the source of an edge; the last one, or a single one,
    // needs its own.
    insert_node(g, l.back());
}

// Depth-first, with an explicit stack: a node goes in front of the result once all its
// successors are placed; a node met again while being visited is skipped.
template <typename T>
t<T> top_sort(dep_graph<T>& g) {
    t<T> visited;
    t<T> reversed;
    // Nodes are marked when pushed, not when finished, so a cycle ends instead of looping; one of
    // its edges is then not respected in the result.
    auto is_visited = [&](const T& x) {
        return std::find(visited.begin(), visited.end(), x) != visited.end();
    };
    auto children = [&](const T& x) -> const std::vector<T>* {
        const auto e = find_entry(g, x);
        return e == g.end() ? nullptr : &e->second;
    };
    struct frame {
        T node;
        const std::vector<T>* successors;
        size_t next;
    };
    std::vector<frame> stack;
    for (const auto& entry : g) {
        if (is_visited(entry.first)) {
            continue;
        }
        visited.push_back(entry.first);
        stack.push_back({entry.first, &entry.second, 0});
        while (!stack.empty()) {
            frame& f = stack.back();
            if (f.successors != nullptr && f.next < f.successors->size()) {
                // The child refers into the graph, which must not change during the sort. The
                // frame reference f dangles once the push below reallocates the stack, so the loop
                // then starts over.
                const T& child = (*f.successors)[f.next++];
                if (!is_visited(child)) {
                    visited.push_back(child);
                    stack.push_back({child, children(child), 0});
                }
                continue;
            }
            // Successors are placed before their node, and the final reversal puts the node first.
            // Lists {a, c} and {b, c} place c, b, a and return a, b, c.
            reversed.push_back(std::move(f.node));
            stack.pop_back();
        }
    }
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

}  // namespace detail

template <typename T>
t<T> multimerge_unique(const t<t<T>>& lists) {
    // A repeated element appears once in the result. Lists that disagree do not fail: {a, b} with
    // {b, a} gives b, a.
    detail::dep_graph<T> g;
    for (const t<T>& l : lists) {
        detail::add_dep_list(g, l);
    }
    return detail::top_sort(g);
}

template <typename T>
t<T> multimerge(const t<t<T>>& lists) {
    // Numbering lets repeats survive the merge: {a, b, a} and {a, a} share (a, 0) and (a, 1) and
    // give a, b, a.
    t<t<std::pair<T, int64_t>>> numbered;
    numbered.reserve(lists.size());
    for (const t<T>& l : lists) {
        numbered.push_back(Extended_list::number(l));
    }
    t<T> out;
    for (auto& [x, count] : multimerge_unique(numbered)) {
        out.push_back(std::move(x));
    }
    return out;
}

template <typename K, typename V>
std::pair<t<K>, t<t<V>>> square_unique(const t<t<std::pair<K, V>>>& rows,
                                       const std::optional<std::type_identity_t<V>>& missing) {
    // Rows {(a, 1), (b, 2)} and {(b, 3)} with 0 for missing give the header a, b and the values
    // {1, 2} and {0, 3}.
    t<t<K>> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows) {
        t<K> ks;
        for (const auto& kv : row) {
            ks.push_back(kv.first);
        }
        keys.push_back(std::move(ks));
    }
    t<K> header = multimerge_unique(keys);
    t<t<V>> values;
    values.reserve(rows.size());
    for (const auto& row : rows) {
        t<V> vs;
        vs.reserve(header.size());
        for (const K& k : header) {
            // Takes the first match, so a key repeated within a row would lose its later values;
            // square avoids this by numbering.
            const auto kv =
                std::find_if(row.begin(), row.end(), [&](const auto& p) { return p.first == k; });
            if (kv != row.end()) {
                vs.push_back(kv->second);
            } else if (missing.has_value()) {
                vs.push_back(*missing);
            } else {
                // Without a filler, one absent key in one row fails the whole call.
                throw parenlib::Not_found();
            }
        }
        values.push_back(std::move(vs));
    }
    return {std::move(header), std::move(values)};
}

template <typename K, typename V>
std::pair<t<K>, t<t<V>>> square(const t<t<std::pair<K, V>>>& rows,
                                const std::optional<std::type_identity_t<V>>& missing) {
    using numbered_key = std::pair<K, int64_t>;
    // A row {(a, 1), (a, 2)} gets the keys (a, 0) and (a, 1), so both values keep a column and the
    // header reads a, a.
    t<t<std::pair<numbered_key, V>>> numbered_rows;
    numbered_rows.reserve(rows.size());
    for (const auto& row : rows) {
        t<K> row_keys;
        row_keys.reserve(row.size());
        for (const auto& kv : row) {
            row_keys.push_back(kv.first);
        }
        t<numbered_key> numbered = Extended_list::number(row_keys);
        t<std::pair<numbered_key, V>> r;
        r.reserve(row.size());
        for (size_t i = 0; i < row.size(); ++i) {
            // The numbered keys have the row's order and length, so index i pairs each with its
            // own value.
            r.emplace_back(std::move(numbered[i]), row[i].second);
        }
        numbered_rows.push_back(std::move(r));
    }
    auto [header, values] = square_unique(numbered_rows, missing);
    t<K> keys;
    keys.reserve(header.size());
    for (auto& [k, count] : header) {
        keys.push_back(std::move(k));
    }
    return {std::move(keys), std::move(values)};
}

}  // namespace plinth_extended::Extended_list
