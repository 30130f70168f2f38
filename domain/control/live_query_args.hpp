#pragma once

// The argument converters that the live control vocabulary's declared forms name besides
// identifier fields (market/identifier_field.hpp): S-expressions carried as they are and
// lists. Their binary forms: live_query_args_bin.hpp.

#include <vector>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/market/identifier_field.hpp"

namespace tolvar::Live_query::detail {

struct sexp_conv {
    static parenlib::Sexp::t sexp_of(const parenlib::Sexp::t& s) { return s; }
    static parenlib::Sexp::t of_sexp(const parenlib::Sexp::t& s) { return s; }
};

}  // namespace tolvar::Live_query::detail

namespace tolvar::Live_query::detail {
// A list whose elements convert with C.
template <typename C>
struct list_conv {
    using value_type = std::vector<typename C::value_type>;
    static parenlib::Sexp::t sexp_of(const value_type& v) {
        return parenlib::Conv::sexp_of_list(C::sexp_of, v);
    }
    static value_type of_sexp(const parenlib::Sexp::t& s) {
        return parenlib::Conv::list_of_sexp(C::of_sexp, s);
    }
};
}  // namespace tolvar::Live_query::detail
