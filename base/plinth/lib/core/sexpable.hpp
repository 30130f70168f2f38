#pragma once

// Types with an S-expression form, described by `D` with `D::t`, `D::t_of_sexp` and
// `D::sexp_of_t`, and the adapters between a text form and an S-expression form.

#include <concepts>
#include <exception>
#include <string>
#include <string_view>

#include "base/plinth/lib/core/stringable.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Sexpable {

template <typename D>
concept S = requires(const parenlib::Sexp::t& s, const typename D::t& v) {
    { D::t_of_sexp(s) } -> std::convertible_to<typename D::t>;
    { D::sexp_of_t(v) } -> std::convertible_to<parenlib::Sexp::t>;
};

// The S-expression form of a type with a text form: the atom of its text.
template <Stringable::S D>
struct Of_stringable {
    using t = typename D::t;
    static parenlib::Sexp::t sexp_of_t(const t& v) { return parenlib::Sexp::atom(D::to_string(v)); }
    // `D::of_string` of an atom, whose exceptions pass through; a list is a conversion error.
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        if (s.is_list()) {
            parenlib::Conv::of_sexp_error(
                "Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list", s);
        }
        return D::of_string(s.text());
    }
};

namespace detail {
// Raises Failure "of_string failed on <text> with <e's S-expression as text>".
[[noreturn]] void raise_of_string_failure(std::string_view text, const std::exception_ptr& e);
}  // namespace detail

// The text form of a type with an S-expression form: the machine form of its S-expression.
template <S D>
struct To_stringable {
    using t = typename D::t;
    static std::string to_string(const t& v) {
        return parenlib::Sexp::to_string_mach(D::sexp_of_t(v));
    }
    // Parses one S-expression and converts it; any failure of either step is one Failure.
    static t of_string(std::string_view text) {
        try {
            return D::t_of_sexp(parenlib::Sexp::of_string(text));
        } catch (...) {
            detail::raise_of_string_failure(text, std::current_exception());
        }
    }
};

}  // namespace plinth::Sexpable
