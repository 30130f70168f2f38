/*
 * Translates between a direction with its marking and a one-letter side code. The two functions
 * must be changed together, since reading a sale's letter has to restore its marking; a buy's
 * marking is not kept.
 */
#include "domain/order/selltype_marking.hpp"

#include <array>
#include <cstddef>
#include <string>

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/exception.hpp"

namespace tolvar::Selltype_marking {

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

std::string_view to_string(t marking, Dir::t dir) {
    // The code of a sale, by marking position.
    static constexpr std::array<std::string_view, 3> sale_codes{"T", "S", "X"};
    if (dir == Dir::t::Buy) {
        return "B";
    }
    // The enumerator's value indexes the table, so the table must follow the enum's order. A
    // negative value becomes a huge index, so the single upper bound catches it too.
    const auto i = static_cast<std::size_t>(marking);
    if (i >= sale_codes.size()) {
        throw parenlib::Invalid_argument("Selltype_marking.to_string: value outside the type");
    }
    return sale_codes[i];
}

side of_string(std::string_view s) {
    if (s == "B") {
        return Buy{};
    }
    if (s == "S") {
        return Sell{t::ST_long};
    }
    if (s == "T") {
        return Sell{t::ST_short};
    }
    if (s == "X") {
        return Sell{t::ST_exempt};
    }
    throw parenlib::Invalid_argument("Selltype_marking.of_string " + std::string(s));
}

}  // namespace tolvar::Selltype_marking
