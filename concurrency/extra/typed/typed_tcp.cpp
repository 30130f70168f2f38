/*
 * Gives each exception of a typed TCP server a registered name and a conversion to an
 * S-expression, so that a failure can be printed together with the cause it carries. The
 * constructor of `Make` calls it.
 */
#include "concurrency/extra/typed/typed_tcp.hpp"

#include "base/sexp/core/conv.hpp"

namespace nimbic::Typed_tcp::detail {

void register_exceptions() {
    using namespace Exceptions;
    using parenlib::Exn_magic::register1;
    using parenlib::Exn_magic::register_;
    auto exn = [](const std::exception_ptr& e) { return parenlib::Conv::sexp_of_exn(e); };
    register1<Exception_while_reading>("typed_tcp.Make.Exception_while_reading", exn);
    // Exceptions with no payload are registered through a sample object, built here with 0 as its
    // instance.
    register_(Eof_from_client(0), "typed_tcp.Make.Eof_from_client");
    register_(Pipe_closed(0), "typed_tcp.Make.Pipe_closed");
    register1<Connection_closed>("typed_tcp.Make.Connection_closed", exn);
    register1<Exception_in_writer>("typed_tcp.Make.Exception_in_writer", exn);
    register1<Missing_client_id>("typed_tcp.Make.Missing_client_id", parenlib::Conv::sexp_of_int64);
    register1<Exception_while_writing>("typed_tcp.Make.Exception_while_writing", exn);
    register_(Closed_by_server(0), "typed_tcp.Make.Closed_by_server");
}

}  // namespace nimbic::Typed_tcp::detail
