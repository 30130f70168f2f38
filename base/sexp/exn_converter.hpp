#pragma once

// Renders exceptions as S-expressions through a registry of converters keyed by the
// exception's dynamic type. Registrations are made while libraries initialise; lookups may
// run on any thread.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "base/sexp/sexp.hpp"

namespace parenlib::Conv {

using exn_converter = std::function<Sexp::t(const std::exception&)>;

namespace Exn_converter {
// Registers `f` for every exception whose dynamic type is `type`; the newest registration
// for a type wins.
void add_auto(std::type_index type, exn_converter f);

// As above, for the exception class `E`.
template <typename E, typename Fn>
void add_auto(Fn f) {
    add_auto(std::type_index(typeid(E)),
             [f = std::move(f)](const std::exception& e) -> Sexp::t {
                 return f(static_cast<const E&>(e));
             });
}
}  // namespace Exn_converter

// The registered rendering of `e`, or none.
std::optional<Sexp::t> sexp_of_exn_opt(const std::exception& e);
// The registered rendering of `e`, else a one-element list of its generic text.
Sexp::t sexp_of_exn(const std::exception& e);
// As above for a held exception; one that is not a `std::exception` renders as ("unknown").
Sexp::t sexp_of_exn(const std::exception_ptr& e);

// The text form of the held exception's S-expression, as error messages embed it.
std::string exn_to_string(const std::exception_ptr& e);

// Registers the platform's standard exceptions; called by the library's `init`.
void register_standard_exceptions();

}  // namespace parenlib::Conv
