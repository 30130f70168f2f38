#pragma once

// Types with an S-expression form, described by `D` with `D::t`, `D::t_of_sexp` and
// `D::sexp_of_t`, and the adapters between a text form and an S-expression form.

#include <concepts>
#include <string>
#include <string_view>

#include "base/plinth/lib/stringable.hpp"
#include "base/sexp/conv.hpp"
#include "base/sexp/sexp.hpp"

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

}  // namespace plinth::Sexpable
