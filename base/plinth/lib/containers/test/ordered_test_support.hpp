/*
 * Each descriptor bundles a type, its comparison and its s-expression converters, and
 * Comparator::Make turns it into the comparator that tests hand to containers.
 */
#pragma once

// Integer keys and elements for the ordered-container tests.

#include <cstdint>
#include <string>

#include "base/plinth/lib/containers/comparator.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::test_support {

inline int int_compare(const int64_t& a, const int64_t& b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

struct Int_desc {
    using t = int64_t;
    static int compare(const t& a, const t& b) { return int_compare(a, b); }
    static parenlib::Sexp::t sexp_of_t(const t& x) {
        return parenlib::Sexp::atom(std::to_string(x));
    }
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        // A list is reported with the offending node attached; an atom that does not start with a
        // number makes std::stoll throw its own exception instead.
        if (!s.is_atom()) {
            throw parenlib::Conv::Of_sexp_error(
                std::make_exception_ptr(parenlib::Failure("int_of_sexp: atom needed")), s);
        }
        return std::stoll(s.text());
    }
};
using Int = Comparator::Make<Int_desc>;

// Integers in decreasing order.
struct Rev_desc : Int_desc {
    // Swapping the arguments reverses the order; the converters are inherited.
    static int compare(const t& a, const t& b) { return int_compare(b, a); }
};
using Rev = Comparator::Make<Rev_desc>;

}  // namespace plinth::test_support
