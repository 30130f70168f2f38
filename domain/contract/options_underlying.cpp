#include "domain/contract/options_underlying.hpp"

#include "base/plinth/lib/core/sexpable.hpp"
#include "base/sexp/conv.hpp"

namespace tolvar::Options::Underlying {

namespace Index {

namespace {
struct underlying_index_description {
    using t = Index::t;
    static parenlib::Sexp::t sexp_of_t(const t& i) { return Index::sexp_of_t(i); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Index::t_of_sexp(s); }
};
using underlying_index_stringable = plinth::Sexpable::To_stringable<underlying_index_description>;
}  // namespace

parenlib::Sexp::t sexp_of_t(const t& i) {
    return parenlib::derived_sexp_of(i);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
std::string to_string(t i) {
    return underlying_index_stringable::to_string(i);
}
t of_string(std::string_view s) {
    return underlying_index_stringable::of_string(s);
}

}  // namespace Index

plinth::Or_error::error_case detail::unspecified_risk_pricing_error() {
    return plinth::Or_error::error_string(
        "can't generate risk pricing symbol for unspecified underlying");
}

}  // namespace tolvar::Options::Underlying
