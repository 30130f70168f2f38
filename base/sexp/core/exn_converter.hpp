#pragma once

// Renders exceptions as S-expressions through a registry of converters.
//
// The fast table is keyed by the exception's dynamic type: a converter registered with
// `add_auto` for a template exception applies to every exception of exactly that type, the
// newest registration for a type first. Registrations are grouped by declaration name (the
// name text of the declaring module's exception, shared by every instantiation of a class
// template); a declaration accepts at most `get_max_exn_tags()` registrations, and one beyond
// that is refused with a `Failure` that says so. The slow table holds general converters,
// asked newest first whether they can render an exception. Types are never unloaded, so a
// registration lives for the rest of the process.
//
// Both tables are immutable snapshots replaced by compare-and-swap: a lookup takes the current
// snapshot and uses it unsynchronised, and a registration made meanwhile is seen by the next
// lookup. Converters run outside any update and may call `sexp_of_exn` themselves.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "base/sexp/core/sexp.hpp"

namespace parenlib::Conv {

using exn_converter = std::function<Sexp::t(const std::exception&)>;
using exn_converter_opt = std::function<std::optional<Sexp::t>(const std::exception&)>;
// The exceptions held by an exception whose rendering renders them too.
using exn_held = std::function<std::vector<std::exception_ptr>(const std::exception&)>;

namespace Exn_converter {

// Sets the most registrations one declaration accepts; below 1 raises `Failure`
// "Parenlib.Conv.Exn_converter.set_max_exn_tags: n < 1" and changes nothing. Declarations
// already above the new limit keep their registrations.
void set_max_exn_tags(int64_t n);
// The current limit (20 at start-up).
int64_t get_max_exn_tags();

// Registers `f` for every exception of the dynamic type of `template_exn`, under the
// declaration name `declaration` (by default the type's qualified name). Beyond the limit for
// that declaration it raises `Failure` "Parenlib.Conv.Exn_converter.add_auto: NAME already
// has N registrations (max_exn_tags)" and registers nothing.
void add_auto(const std::exception& template_exn, exn_converter f);
void add_auto(const std::exception& template_exn, std::string_view declaration, exn_converter f);
// As above, for the type `type`.
void add_auto(std::type_index type, std::string_view declaration, exn_converter f);
void add_auto(std::type_index type, exn_converter f);
// As above, for the exception class `E`; `f` takes a `const E&`.
template <typename E, typename Fn>
void add_auto(Fn f) {
    add_auto(std::type_index(typeid(E)), [f = std::move(f)](const std::exception& e) -> Sexp::t {
        return f(static_cast<const E&>(e));
    });
}

// As above, for an exception that holds others and renders them inside its own rendering:
// `held` names them. A chain of such exceptions is rendered in a loop, the innermost first,
// and when `f` renders a held exception it gets that rendering (or its failure) at once.
void add_auto(std::type_index type, exn_converter f, exn_held held);
void add_auto(std::type_index type, std::string_view declaration, exn_converter f, exn_held held);
template <typename E, typename Fn, typename Held>
void add_auto(Fn f, Held held) {
    add_auto(
        std::type_index(typeid(E)),
        [f = std::move(f)](const std::exception& e) -> Sexp::t {
            return f(static_cast<const E&>(e));
        },
        [held = std::move(held)](const std::exception& e) -> std::vector<std::exception_ptr> {
            return held(static_cast<const E&>(e));
        });
}

// Registers a general converter (none: it cannot render the exception); returns its handle.
int64_t add_slow(exn_converter_opt f);
// Removes the registration of `handle`; a handle no longer registered is ignored.
void del_slow(int64_t handle);

}  // namespace Exn_converter

// The fast table's rendering of `e`, else the slow table's, else none. A converter that raises
// makes the lookup raise the same exception.
std::optional<Sexp::t> sexp_of_exn_opt(const std::exception& e);
// As `sexp_of_exn_opt`, else a one-element list of the exception's generic text: "Out of
// memory" for an allocation failure, `Exception::generic_text()` for the system's exceptions,
// the type's name and `what()` for other standard exceptions.
Sexp::t sexp_of_exn(const std::exception& e);
// As above for a held exception; one that is not a `std::exception` renders as ("unknown").
Sexp::t sexp_of_exn(const std::exception_ptr& e);

// Registers the platform's standard exceptions and the library's own; called by the
// library's `init`.
void register_standard_exceptions();

}  // namespace parenlib::Conv

namespace parenlib::detail {
// The human form of the held exception's S-expression, as the readers' error messages embed
// it.
std::string exn_to_string(const std::exception_ptr& e);
}  // namespace parenlib::detail
