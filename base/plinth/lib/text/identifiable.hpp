#pragma once

// Identifier types: a type that has a text form (`Of_stringable`) or an S-expression form
// (`Of_sexpable`) becomes comparable, hashable and usable as a map, set and table key. A value
// is treated as its text throughout: two values are equal, ordered and hashed exactly as their
// `to_string` texts are (every comparison and hash converts both values; nothing is cached).
//
// Descriptions: for `Of_stringable`, `using t` with static `of_string(std::string_view)` and
// `to_string(const t&)`; for `Of_sexpable`, `using t` with static `t_of_sexp` and `sexp_of_t`.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/core/binable.hpp"
#include "base/plinth/lib/core/sexpable.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Identifiable {

namespace detail {

// The key description of a completed description `C`: a value is its text in order and hash,
// its converters are C's, its binary form is the text's.
template <typename C>
struct key : wirepack::Binable::S<typename C::t, Binable::Of_stringable<C>> {
    using t = typename C::t;
    // The byte-wise comparison of the two texts: -1, 0 or 1.
    static int compare(const t& a, const t& b) {
        return static_cast<int>(String::compare(C::to_string(a), C::to_string(b)));
    }
    // The string hash of the text.
    static int64_t hash(const t& x) { return String::hash(C::to_string(x)); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return C::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return C::t_of_sexp(s); }
};

// Everything derived from the four conversions of `C`: the comparison group with its
// comparator and binary-capable Map and Set (the bundle it derives from, also named
// `Comparable`), the binary converters, hash and the hashing group of `Hashable::Make_binable`
// (`hashable`, `Table` and `Hash_set` with their binary forms, `Hash_queue`, `Hash_heap`), and
// pp.
template <typename C>
struct Make : C, Comparable::Make_binable<key<C>>, plinth::Hashable::Make_binable<key<C>> {
    using Comparable = plinth::Comparable::Make_binable<key<C>>;
    using Hashable = plinth::Hashable::Make_binable<key<C>>;
    using t = typename C::t;
    using C::sexp_of_t;
    using C::t_of_sexp;
    using Comparable::compare;
    using Hashable::hash;

    // Writes the text, without quotes or escapes.
    static void pp(std::ostream& out, const t& x) { out << C::to_string(x); }
};

// A text description completed with the S-expression form of its text.
template <typename D>
struct stringable : Sexpable::Of_stringable<D> {
    using t = typename D::t;
    static t of_string(std::string_view s) { return D::of_string(s); }
    static std::string to_string(const t& x) { return D::to_string(x); }
};

// An S-expression description completed with the text of its machine form.
template <typename D>
struct sexpable : Sexpable::To_stringable<D> {
    using t = typename D::t;
    static parenlib::Sexp::t sexp_of_t(const t& x) { return D::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return D::t_of_sexp(s); }
};

}  // namespace detail

template <typename D>
using Of_stringable = detail::Make<detail::stringable<D>>;

template <typename D>
using Of_sexpable = detail::Make<detail::sexpable<D>>;

}  // namespace plinth::Identifiable
