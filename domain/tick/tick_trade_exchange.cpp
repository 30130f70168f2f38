/*
 * Converts a trade exchange to and from its text and binary forms. Both rest on the enum value: it
 * indexes the name table for text, and index_of shifts it to leave room for the unknown-venue
 * constructor in the byte. The readers differ on unfamiliar input: the text one wraps it as an
 * unknown venue, the binary one raises an error.
 */
#include "domain/tick/tick_trade_exchange.hpp"

#include <array>
#include <string_view>

#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/printer.hpp"
#include "domain/tick/tick_trade_exchange_bin.hpp"

namespace tolvar::Tick_trade_exchange {

namespace {

// Position i must hold the name of enum value i: sexp_of_t indexes by the enum and t_of_sexp casts
// the position back.
constexpr std::array<std::string_view, 26> names = {
    "Adf", "Amex",  "Arca",     "Bats",          "Bats_y",     "Cbot",      "Cbsx",
    "Cfe", "Cme",   "Cmx",      "Comex",         "Edga",       "Edgx",      "Ice_us",
    "Ise", "Kcbot", "Lavaflow", "Mge",           "Nasdaq",     "Nasdaq_bx", "Nasdaq_psx",
    "Nsx", "Nymex", "Nyse",     "Nyse_liffe_us", "Unspecified"};
constexpr std::string_view unknown_name = "Unknown_exchange";
constexpr int unknown_index = 25;

int index_of(const t& x) {
    if (std::holds_alternative<Unknown_exchange>(x)) {
        return unknown_index;
    }
    // Nyse_liffe_us is 24 in both numberings, while Unspecified is 25 in the enum and 26 in the
    // byte.
    const int i = static_cast<int>(std::get<named>(x));
    return i < unknown_index ? i : i + 1;
}

}  // namespace

parenlib::Sexp::t sexp_of_t(const t& x) {
    if (const auto* u = std::get_if<Unknown_exchange>(&x)) {
        return parenlib::Sexp::list(
            {parenlib::Sexp::atom(std::string(unknown_name)), parenlib::Sexp::atom(u->text)});
    }
    return parenlib::Sexp::atom(std::string(names[static_cast<size_t>(std::get<named>(x))]));
}

t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    if (s.is_atom()) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (parenlib::detail::names_constructor(s.text(), names[i])) {
                return static_cast<named>(i);
            }
        }
    } else if (const auto& items = s.items();
               items.size() == 2 && items[0].is_atom() &&
               parenlib::detail::names_constructor(items[0].text(), unknown_name) &&
               items[1].is_atom()) {
        return Unknown_exchange{items[1].text()};
    }
    // A bare Unknown_exchange atom also ends here, as does a list of that name whose payload is
    // itself a list.
    return Unknown_exchange{parenlib::Sexp::to_string_mach(s)};
}

int64_t Bin_form::size(const t& x) {
    if (const auto* u = std::get_if<Unknown_exchange>(&x)) {
        return 1 + wirepack::Bin<std::string>::size(u->text);
    }
    return 1;
}

wirepack::sptr Bin_form::write(wirepack::sptr p, wirepack::eptr e, const t& x) {
    p = wirepack::Encoding::write_byte(p, e, static_cast<unsigned char>(index_of(x)));
    if (const auto* u = std::get_if<Unknown_exchange>(&x)) {
        return wirepack::Bin<std::string>::write(p, e, u->text);
    }
    return p;
}

t Bin_form::read(wirepack::sptr_ptr c, wirepack::eptr e) {
    const int index = wirepack::Encoding::read_byte(*c, e);
    if (index == unknown_index) {
        return Unknown_exchange{wirepack::Bin<std::string>::read(c, e)};
    }
    // Must precede the cast, since a larger value would later index past the end of names. Byte 26
    // passes and becomes 25, Unspecified.
    if (index > unknown_index + 1) {
        wirepack::Unsafe_read_c::raise_sum_tag(name);
    }
    return static_cast<named>(index < unknown_index ? index : index - 1);
}

}  // namespace tolvar::Tick_trade_exchange
