/*
 * Gives handshake errors their S-expression and text forms and registers the printer for the
 * exception that carries them.
 */
#include "concurrency/extra/rpc/rpc_handshake_error.hpp"

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"

namespace nimbic::Rpc::Handshake_error {

namespace T {
// The case names come from `describe` in the header, so renaming one there changes both what is
// printed here and what `t_of_sexp` has to read.
parenlib::Sexp::t sexp_of_t(const t& e) {
    return parenlib::derived_sexp_of(e);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace T

std::string to_string(const T::t& e) {
    return parenlib::Conv::string_of__of__sexp_of(T::sexp_of_t)(e);
}
T::t of_string(const std::string& s) {
    return parenlib::Conv::of_string__of__of_sexp(
        [](const parenlib::Sexp::t& x) { return T::t_of_sexp(x); })(s);
}

void detail::register_exception() {
    parenlib::Exn_magic::register1<Handshake_error>("rpc.Handshake_error.Handshake_error",
                                                    T::sexp_of_t);
}

}  // namespace nimbic::Rpc::Handshake_error
