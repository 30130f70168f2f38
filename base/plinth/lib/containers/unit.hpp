#pragma once

// The type with one value, with every interface a base type carries, so that generic code can
// be instantiated with it. S-expression "()", binary form the byte 00.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/pretty.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Unit {

using t = std::monostate;

inline parenlib::Sexp::t sexp_of_t(t = {}) {
    return parenlib::Conv::sexp_of_unit();
}
// Only "()"; else "unit_of_sexp: empty list needed".
inline t t_of_sexp(const parenlib::Sexp::t& s) {
    parenlib::Conv::unit_of_sexp(s);
    return {};
}
// The nine binary converters: the byte 0.
using Bin_io = wirepack::Binable::S<t>;

inline int compare(t, t) {
    return 0;
}
inline int64_t hash(t) {
    return 0;
}
// "()".
std::string to_string(t = {});
// The text parsed as an S-expression and read as `t_of_sexp` reads it.
t of_string(std::string_view s);
void pp(parenlib::Pretty::t& engine, t = {});

struct description {
    using t = std::monostate;
    static int compare(const t& a, const t& b) { return Unit::compare(a, b); }
    static int64_t hash(const t& x) { return Unit::hash(x); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return Unit::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Unit::t_of_sexp(s); }
};
// Its converters with the binary form, for the maps and sets.
struct binable_description : description, Bin_io {};
PLINTH_COMPARABLE(plinth::Comparable::Make_binable<binable_description>);
PLINTH_HASHABLE_BINABLE(description);

}  // namespace plinth::Unit
