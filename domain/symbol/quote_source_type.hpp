#pragma once

// Where an instrument's quotes come from, without the vendor's symbol: five sources, or none.
// The retired atom "Reuters" still reads as `No_quotes`, so that older files load; nothing
// writes it.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/hashable.hpp"
#include "base/sexp/sexp.hpp"
#include "base/sexp/tag.hpp"
#include "base/sexp/variant.hpp"

namespace tolvar::Symbol::Quote_source_type {

enum class t { Activ, Feedos, Ouch_pricing, Mama, Exegy, No_quotes };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("symbol.Quote_source_type.T.t", "Activ", "Feedos",
                                    "Ouch_pricing", "Mama", "Exegy", "No_quotes");
}

parenlib::Sexp::t sexp_of_t(const t& q);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
// The constructor's name, and back through the S-expression reader ("of_string failed on ...").
std::string to_string(t q);
t of_string(std::string_view s);

// Declaration order, `No_quotes` last.
inline int compare(const t& a, const t& b) {
    return static_cast<int>(a) - static_cast<int>(b);
}
inline int64_t hash(const t& q) {
    return static_cast<int64_t>(q);
}
inline void pp(std::ostream& out, const t& q) {
    out << to_string(q);
}

struct description {
    using t = Quote_source_type::t;
    static int compare(const t& a, const t& b) { return Quote_source_type::compare(a, b); }
    static int64_t hash(const t& q) { return Quote_source_type::hash(q); }
    static parenlib::Sexp::t sexp_of_t(const t& q) { return Quote_source_type::sexp_of_t(q); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Quote_source_type::t_of_sexp(s); }
};
// The comparison operators, `min`, `max`, `between`, the comparator, `Map`, `Set`.
using Comparable = plinth::Comparable::Make<description>;
// `Table`, `Hash_set`, `Hash_queue`, `Hash_heap`.
using Hashable = plinth::Hashable::Make<description>;

// Every source that delivers quotes, in reverse declaration order.
const std::vector<t>& all_with_quotes();

}  // namespace tolvar::Symbol::Quote_source_type
