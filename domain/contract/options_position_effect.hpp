#pragma once

// Whether an order on an option opens or closes a position. The reader is tolerant: any
// capitalisation of "open" and "close" is accepted besides the names.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/hashable.hpp"
#include "base/sexp/sexp.hpp"
#include "base/sexp/tag.hpp"
#include "base/sexp/variant.hpp"

namespace tolvar::Options::Position_effect {

enum class t { Opening, Closing };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("options.Position_effect.T.t", "Opening", "Closing");
}

parenlib::Sexp::t sexp_of_t(const t& p);
// An atom that lower-cases to "open" or "close"; otherwise the names, also with a lower-case
// first letter, with the errors of "options.Position_effect.T.t".
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
std::string to_string(t p);
t of_string(std::string_view s);
void pp(std::ostream& out, t p);

inline int compare(const t& a, const t& b) {
    return a == b ? 0 : (a == t::Opening ? -1 : 1);
}
inline int64_t hash(const t& p) {
    return p == t::Opening ? 0 : 1;
}

struct description {
    using t = Position_effect::t;
    static int compare(const t& a, const t& b) { return Position_effect::compare(a, b); }
    static int64_t hash(const t& p) { return Position_effect::hash(p); }
    static parenlib::Sexp::t sexp_of_t(const t& p) { return Position_effect::sexp_of_t(p); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Position_effect::t_of_sexp(s); }
};
using Comparable = plinth::Comparable::Make<description>;
using Hashable = plinth::Hashable::Make<description>;

}  // namespace tolvar::Options::Position_effect
