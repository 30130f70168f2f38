#pragma once

// The error of one RPC call as the layer exports it: the protocol's type with its converters,
// its text form, and the exception that carries one.

#include <string>

#include "base/sexp/conv/exn_magic.hpp"
#include "concurrency/extra/rpc/rpc_protocol.hpp"

namespace nimbic::Rpc::Rpc_error {

using namespace Protocol::Rpc_error;

// The machine form of the S-expression.
std::string to_string(const t& e);
t of_string(const std::string& s);

// Prints as (rpc.Rpc_error.Rpc <error>).
class Rpc : public parenlib::Exn_magic::exn<Rpc, t> {
    using exn::exn;
};
[[noreturn]] void raise(const t& e);

namespace detail {
// The error an exception stands for: the one it carries when it is `Rpc`, else
// `Uncaught_exn` of its S-expression.
t of_exn(const std::exception_ptr& e);

void register_exception();
}  // namespace detail

}  // namespace nimbic::Rpc::Rpc_error
