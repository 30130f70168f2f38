#pragma once

// The small vocabularies of order-file fields: what a halt or resume applies to, the side of
// an order with its sell marking, and the order file's own time in force (not the order
// duration of time_in_force.hpp: its constructors and their order differ). Each has the
// line's text, an S-expression and a binary form (order_file_fields_bin.hpp).

#include <string>
#include <string_view>
#include <variant>

#include "base/sexp/conv.hpp"
#include "base/sexp/sexp.hpp"
#include "base/sexp/tag.hpp"
#include "base/sexp/variant.hpp"
#include "domain/market/identifier_field.hpp"
#include "domain/symbol/trading.hpp"

namespace tolvar::Order_file {

namespace Halt_resume_data {

struct All {
    bool operator==(const All&) const = default;
};
struct Sym {
    Symbol::Trading::t tsym = Identifier_field::placeholder<Symbol::Trading>();
    bool operator==(const Sym&) const = default;
};
struct Bid {
    bool operator==(const Bid&) const = default;
};
struct Ask {
    bool operator==(const Ask&) const = default;
};
// The index is the binary byte: `Sym` sits between `All` and `Bid`.
using t = std::variant<All, Sym, Bid, Ask>;

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::variant<t>(
        "order_file.Halt_resume_data.t", parenlib::case_<All>("All"),
        parenlib::case_<Sym>("Sym",
                             parenlib::arg<Identifier_field::conv<Symbol::Trading>>(&Sym::tsym)),
        parenlib::case_<Bid>("Bid"), parenlib::case_<Ask>("Ask"));
}

// "%ALL%", "%BID%", "%ASK%", or the trading symbol's text.
std::string to_string(const t& x);
// The three words exactly (case included); any other text is a trading symbol, refused as
// the identifier reader refuses it (Invalid_argument).
t of_string(std::string_view s);
parenlib::Sexp::t sexp_of_t(const t& x);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace Halt_resume_data

namespace Dir_marking {

enum class t { Buy, Sell_long, Sell_short, Sell_short_exempt };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("order_file.Dir_marking.t", "Buy", "Sell_long", "Sell_short",
                                    "Sell_short_exempt");
}

// "B", "S", "T", "X".
std::string_view to_string(t x);
// Exactly one of the four codes; otherwise Failure
// "Dir_marking.of_string: illegal arguments: <text>".
t of_string(std::string_view s);
parenlib::Sexp::t sexp_of_t(const t& x);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace Dir_marking

namespace Time_in_force {

struct Day {
    bool operator==(const Day&) const = default;
};
struct Opening {
    bool operator==(const Opening&) const = default;
};
struct IOC {
    bool operator==(const IOC&) const = default;
};
struct Closing {
    bool operator==(const Closing&) const = default;
};
// A code the file holds that is none of the others, kept as it is.
struct Unknown {
    std::string text;
    bool operator==(const Unknown&) const = default;
};
using t = std::variant<Day, Opening, IOC, Closing, Unknown>;

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::variant<t>("order_file.Time_in_force.t", parenlib::case_<Day>("Day"),
                                parenlib::case_<Opening>("Opening"), parenlib::case_<IOC>("IOC"),
                                parenlib::case_<Closing>("Closing"),
                                parenlib::case_<Unknown>("Unknown", &Unknown::text));
}

// "D", "O", "IOC", "C", or the unknown code unchanged.
std::string to_string(const t& x);
// "C" and "L" give Closing, "D" Day, "IOC" IOC, "O" Opening; any other text (the empty one
// too) is Unknown. Case matters; never fails.
t of_string(std::string_view s);
parenlib::Sexp::t sexp_of_t(const t& x);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace Time_in_force

}  // namespace tolvar::Order_file
