/*
 * Converts message headers to and from S-expressions through the derived converters, which take
 * the fields from `describe`.
 */
#include "concurrency/extra/typed/versioned_typed_tcp_wire.hpp"

namespace nimbic::Versioned_typed_tcp::detail::Message_header {

parenlib::Sexp::t sexp_of_t(const t& h) {
    return parenlib::derived_sexp_of(h);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace nimbic::Versioned_typed_tcp::detail::Message_header
