#pragma once

// The argument converters that the live control vocabulary's declared forms name: the
// domain's identifiers (their atom, validated on reading) and S-expressions carried as they
// are. Their binary forms: live_query_args_bin.hpp.

#include <vector>

#include "base/sexp/conv.hpp"
#include "base/sexp/sexp.hpp"
#include "domain/market/identifier.hpp"

namespace tolvar::Live_query::detail {

template <typename Unit>
struct id_conv {
    using value_type = typename Identifier::Make<Unit>::t;
    static parenlib::Sexp::t sexp_of(const value_type& x) { return Unit::sexp_of_t(x); }
    static value_type of_sexp(const parenlib::Sexp::t& s) { return Unit::t_of_sexp(s); }
};

// The placeholder that the declared readers overwrite: constructor structs must be
// default-constructible, identifiers have no default.
template <typename Unit>
typename Identifier::Make<Unit>::t no_id() {
    return Identifier::Make<Unit>::t::unchecked({});
}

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
