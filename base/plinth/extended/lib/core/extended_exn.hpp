#pragma once

// Exceptions as text: with and without the "Failure: " label, the body's exception inside
// failed clean-ups, and an exception kept as its text so that it can be stored and sent.

#include <exception>
#include <string>
#include <string_view>

#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth_extended::Extended_exn {

// "Failure: " and the message for a `Failure`; the standard text of any other exception: its
// registered S-expression in the human form with indentation 2, else its generic text (a
// converter that raises counts as none). Never fails.
std::string to_string(const std::exception_ptr& e);
// As `to_string`, with a `Failure` giving its message alone.
std::string to_string_hum(const std::exception_ptr& e);
// The body's exception of `Exn.Finally`, followed through nested ones; any other exception
// unchanged.
std::exception_ptr unwrap(std::exception_ptr e);

// An exception held as its text. Its S-expression is the atom of the text, its binary form
// that of a string.
namespace Exn_string {
using t = std::string;
t t_of_sexp(const parenlib::Sexp::t& s);
parenlib::Sexp::t sexp_of_t(const t& x);
// The text read as one S-expression atom; Failure "of_string failed on TEXT with E" otherwise.
t of_string(std::string_view s);
// The machine form of the atom: quoted where the text needs it.
std::string to_string(const t& x);
// The binary converters: those of a string.
using Bin_io = wirepack::Binable::S<t>;
// `Exn.to_string` of the exception.
t of_exn(const std::exception_ptr& e);
}  // namespace Exn_string

}  // namespace plinth_extended::Extended_exn
