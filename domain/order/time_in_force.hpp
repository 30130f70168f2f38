#pragma once

// How long an order stays in force. Ordered by declaration (Day, Opening, Closing, IOC), which
// is also the binary byte; the S-expression is the constructor's name. The order file has a
// time in force of its own (order_file_fields.hpp).

#include <cstdint>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/module_description.hpp"

namespace tolvar::Time_in_force {

enum class t { Day, Opening, Closing, IOC };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("time_in_force.T.t", "Day", "Opening", "Closing", "IOC");
}

// The name's atom; the reader also takes the name with a lower-case first letter.
PARENLIB_SEXP_CONVERTERS(t);
// The name.
std::string to_string(t x);
// "D" is Day and "O" Opening; any other text is read as an S-expression ("of_string failed
// on ..." on any failure).
t of_string(std::string_view s);
// "D", "O", "Closing", "IOC".
std::string to_oldstyle_string(t x);

inline int compare(const t& a, const t& b) {
    return a < b ? -1 : (a == b ? 0 : 1);
}

using description = Module_description<t, compare, sexp_of_t, t_of_sexp>;
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set` (with
// `Bin_io`, in the key's form of the _bin header).
PLINTH_COMPARABLE(plinth::Comparable::Make_with_bin_io<description>);

}  // namespace tolvar::Time_in_force
