#pragma once

// How a sale is marked: short, long, or short and exempt. With a direction it gives the side
// letter of an order ("B" for any buy; "T", "S", "X" for the sales) and reads it back. Forms
// frozen as `Stable::V1`: the constructor's atom, one byte 0 to 2.

#include <string_view>
#include <variant>

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/constant_case.hpp"
#include "domain/market/dir.hpp"

namespace tolvar::Selltype_marking {

enum class t { ST_short, ST_long, ST_exempt };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("selltype_marking.Stable.V1.t", "ST_short", "ST_long",
                                    "ST_exempt");
}

// The atom of the name; the reader also takes the name with a lower-case first letter.
PARENLIB_SEXP_CONVERTERS(t);

// "B" for Buy whatever the marking; for Sell "T" (short), "S" (long), "X" (exempt).
std::string_view to_string(t marking, Dir::t dir);

// A side letter read back: a buy, or a sale with its marking.
struct Buy : Constant_case<Buy> {};
struct Sell {
    t marking = t::ST_short;
    bool operator==(const Sell&) const = default;
};
using side = std::variant<Buy, Sell>;
// Exactly "B", "S", "T" or "X"; otherwise Invalid_argument "Selltype_marking.of_string <text>".
side of_string(std::string_view s);

namespace Stable::V1 {
using Selltype_marking::sexp_of_t;
using Selltype_marking::t;
using Selltype_marking::t_of_sexp;
}  // namespace Stable::V1

// The type-only export section.
namespace Export {
using selltype_marking = Selltype_marking::t;
}  // namespace Export

}  // namespace tolvar::Selltype_marking
