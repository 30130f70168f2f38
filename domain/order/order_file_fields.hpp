#pragma once

// The small vocabularies of order-file fields: what a halt or resume applies to, the side of
// an order with its sell marking, and the order file's own time in force (not the order
// duration of time_in_force.hpp: its constructors and their order differ). Each has the
// line's text, an S-expression and a binary form (order_file_fields_bin.hpp).

#include <string>
#include <string_view>
#include <variant>

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/constant_case.hpp"
#include "domain/forms/field_case.hpp"
#include "domain/market/identifier_field.hpp"
#include "domain/symbol/identifier/trading.hpp"

namespace tolvar::Order_file {

namespace Halt_resume_data {

struct All : Constant_case<All> {};
struct Sym {
    Symbol::Trading::t tsym = Identifier_field::placeholder<Symbol::Trading>();
    bool operator==(const Sym&) const = default;
};
struct Bid : Constant_case<Bid> {};
struct Ask : Constant_case<Ask> {};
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
PARENLIB_SEXP_CONVERTERS(t);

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
PARENLIB_SEXP_CONVERTERS(t);

}  // namespace Dir_marking

namespace Time_in_force {

struct Day : Constant_case<Day> {};
struct Opening : Constant_case<Opening> {};
struct IOC : Constant_case<IOC> {};
struct Closing : Constant_case<Closing> {};
// A code the file holds that is none of the others, kept as it is.
TOLVAR_FIELD_CASE(Unknown, std::string, text);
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
PARENLIB_SEXP_CONVERTERS(t);

}  // namespace Time_in_force

}  // namespace tolvar::Order_file
