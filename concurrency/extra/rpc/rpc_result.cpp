/*
 * Renders a caught exception with its location as an S-expression, and wraps a protocol error as a
 * general one whose S-expression is produced by `Rpc_error::sexp_of_t`.
 */
#include "concurrency/extra/rpc/rpc_result.hpp"

#include "base/sexp/core/exn_converter.hpp"

namespace nimbic::Rpc {

parenlib::Sexp::t sexp_of_located_error(const located_error& e) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    return list({list({atom("location"), atom(e.location)}),
                 list({atom("exn"), parenlib::Conv::sexp_of_exn(e.exn)})});
}

namespace Rpc_result {
plinth::Or_error::error_case error(const Rpc_error::t& e) {
    return plinth::Or_error::error("rpc", e, Rpc_error::sexp_of_t);
}
}  // namespace Rpc_result

}  // namespace nimbic::Rpc
