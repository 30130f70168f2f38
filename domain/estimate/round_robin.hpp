#pragma once

// A cursor handing out the elements of a fixed, non-empty array in turn, starting again at the
// first after the last. The S-expression form holds the elements only (a cursor read from it
// starts before the first element); the binary form (round_robin_bin.hpp) keeps the position
// too. A plain mutable value: its owner serialises its use.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace tolvar::Round_robin {

template <typename A>
struct t {
    std::vector<A> elements;
    int64_t idx = 0;  // of the element returned last; a new cursor holds length - 1
};

// A cursor over a copy of `elements`; Error "Elements array is empty" when it has none.
template <typename A>
plinth::Result::t<t<A>, std::string> create(std::vector<A> elements);
// The cursor's own array: changes made through it are seen by later calls.
template <typename A>
std::vector<A>& elements(t<A>& r);
// The element after the one returned last. Over an empty array (only the binary reader makes
// one) Invalid_argument "<idx + 1> % 0 in plinth_int: modulus should be positive".
template <typename A>
const A& next(t<A>& r);
// Goes round once from the element after the current one; the first element satisfying `p`,
// with the cursor left on it, or none with the cursor back where it was.
template <typename A, typename P>
std::optional<A> find_next(t<A>& r, P&& p);

// The elements as a list; the position is not written.
template <typename A, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_elt, const t<A>& r);
// An array read and passed to `create`; an empty one raises Failure "Elements array is empty".
template <typename F>
auto t_of_sexp(F&& elt_of_sexp, const parenlib::Sexp::t& s);

// ---- implementation ----

namespace detail {
template <typename A>
void advance_idx(t<A>& r) {
    r.idx = plinth::Int::modulo(r.idx + 1, static_cast<int64_t>(r.elements.size()));
}
}  // namespace detail

template <typename A>
plinth::Result::t<t<A>, std::string> create(std::vector<A> elements) {
    if (elements.empty()) {
        return plinth::Result::Error(std::string("Elements array is empty"));
    }
    const auto last = static_cast<int64_t>(elements.size()) - 1;
    return plinth::Result::Ok(t<A>{std::move(elements), last});
}

template <typename A>
std::vector<A>& elements(t<A>& r) {
    return r.elements;
}

template <typename A>
const A& next(t<A>& r) {
    detail::advance_idx(r);
    return r.elements[static_cast<size_t>(r.idx)];
}

template <typename A, typename P>
std::optional<A> find_next(t<A>& r, P&& p) {
    const size_t n = r.elements.size();
    for (size_t i = 0; i < n; ++i) {
        detail::advance_idx(r);
        const A& x = r.elements[static_cast<size_t>(r.idx)];
        if (p(x)) {
            return x;
        }
    }
    return std::nullopt;
}

template <typename A, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_elt, const t<A>& r) {
    return plinth::Array::sexp_of_t(sexp_of_elt, r.elements);
}

template <typename F>
auto t_of_sexp(F&& elt_of_sexp, const parenlib::Sexp::t& s) {
    return plinth::Result::ok_or_failwith(create(plinth::Array::t_of_sexp(elt_of_sexp, s)));
}

}  // namespace tolvar::Round_robin
