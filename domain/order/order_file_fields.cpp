/*
 * Translates halt scopes, side markings and times in force to and from the short texts an order
 * line holds. Writing picks the text by the value's position in its variant or enumeration, so
 * reordering those alternatives means changing the switch and code tables here too. Reading
 * compares whole texts, and the three types treat an unmatched one differently: as a trading
 * symbol, as a failure, or as a kept unknown code.
 */
#include "domain/order/order_file_fields.hpp"

#include <array>
#include <cstddef>

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/exception.hpp"

namespace tolvar::Order_file {

namespace Halt_resume_data {

std::string to_string(const t& x) {
    switch (x.index()) {
    case 0:
        return "%ALL%";
    case 1:
        return std::get<Sym>(x).tsym.text();
    case 2:
        return "%BID%";
    default:
        return "%ASK%";
    }
}

t of_string(std::string_view s) {
    if (s == "%ALL%") {
        return All{};
    }
    if (s == "%ASK%") {
        return Ask{};
    }
    if (s == "%BID%") {
        return Bid{};
    }
    return Sym{Symbol::Trading::of_string(s)};
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace Halt_resume_data

namespace Dir_marking {

namespace {
// The one-letter code of each marking, by position.
constexpr std::array<std::string_view, 4> dir_marking_codes{"B", "S", "T", "X"};
}  // namespace

std::string_view to_string(t x) {
    const auto i = static_cast<std::size_t>(x);
    // An enumeration can hold a number outside its four names through a cast, and indexing the
    // table with it would read past the end.
    if (i >= dir_marking_codes.size()) {
        throw parenlib::Invalid_argument("Dir_marking.to_string: value outside the type");
    }
    return dir_marking_codes[i];
}

t of_string(std::string_view s) {
    for (std::size_t i = 0; i < dir_marking_codes.size(); ++i) {
        if (s == dir_marking_codes[i]) {
            return static_cast<t>(i);
        }
    }
    throw parenlib::Failure("Dir_marking.of_string: illegal arguments: " + std::string(s));
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace Dir_marking

namespace Time_in_force {

std::string to_string(const t& x) {
    // The codes of the constructors without arguments, by position.
    static constexpr std::array<std::string_view, 4> codes{"D", "O", "IOC", "C"};
    // Unknown has index 4, one past the table's last entry, so it must be handled before the
    // lookup below.
    if (const auto* u = std::get_if<Unknown>(&x)) {
        return u->text;
    }
    return std::string(codes[x.index()]);
}

t of_string(std::string_view s) {
    // Both codes give Closing, which is written as "C", so an "L" that was read comes back out as
    // "C".
    if (s == "C" || s == "L") {
        return Closing{};
    }
    if (s == "D") {
        return Day{};
    }
    if (s == "IOC") {
        return IOC{};
    }
    if (s == "O") {
        return Opening{};
    }
    return Unknown{std::string(s)};
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace Time_in_force

}  // namespace tolvar::Order_file
