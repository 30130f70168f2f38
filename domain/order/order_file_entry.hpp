#pragma once

// The entries of an order file: a new order, a cancel, a halt or resume, a message or a ping,
// and a parsed line (the entry with its time stamp and raw text). Plain immutable values with
// S-expression forms (records as field pairs in declaration order) and binary forms
// (order_file_entry_bin.hpp). `Order` begins with its price and `Cancel` with its order id:
// each keeps its own field order. The line format is order_file_line.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/plinth/lib/core/only_in_test.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/field_case.hpp"
#include "domain/market/account.hpp"
#include "domain/market/field_conv.hpp"
#include "domain/market/identifier_field.hpp"
#include "domain/order/order_file_fields.hpp"
#include "domain/symbol/identifier/route.hpp"
#include "domain/symbol/identifier/trading.hpp"

namespace tolvar::Order_file {

// The order identifier of a line: any text, taken and written unchanged.
namespace Order_id {
using t = std::string;
}

namespace Order {

struct t {
    double price = 0.0;
    Symbol::Trading::t tsym = Identifier_field::placeholder<Symbol::Trading>();
    Symbol::Route::t route = Identifier_field::placeholder<Symbol::Route>();
    int64_t quantity = 0;
    std::optional<int64_t> show;
    Dir_marking::t dir_marking = Dir_marking::t::Buy;
    Order_id::t order_id;
    Account::t account = Identifier_field::placeholder<Account>();
    Time_in_force::t time_in_force;
    std::string other;
    bool operator==(const t&) const = default;
};

constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "order_file.Order.t", field("price", &t::price),
        field("tsym", &t::tsym).conv<Identifier_field::conv<Symbol::Trading>>(),
        field("route", &t::route).conv<Identifier_field::conv<Symbol::Route>>(),
        field("quantity", &t::quantity), field("show", &t::show),
        field("dir_marking", &t::dir_marking), field("order_id", &t::order_id),
        field("account", &t::account).conv<Identifier_field::conv<Account>>(),
        field("time_in_force", &t::time_in_force), field("other", &t::other));
}
// Names, `create`, `iter`, `fold`, `map`, `for_all`, `exists`, `to_list`; one functional
// update per field through `Slotgen::Field::fset`.
using Fields = parenlib::Fields<t>;

PARENLIB_SEXP_CONVERTERS(t);

// The order with the given fields, order id "-1", account "Test-Not-a-real-account", time in
// force Day and no other text; for tests only.
plinth::Only_in_test::t<t> test_order(Dir_marking::t dir_marking, Symbol::Trading::t tsym,
                                      Symbol::Route::t route, int64_t quantity,
                                      std::optional<int64_t> show, double price);

}  // namespace Order

namespace Cancel {

struct t {
    Order_id::t order_id;
    Dir_marking::t dir_marking = Dir_marking::t::Buy;
    Symbol::Trading::t tsym = Identifier_field::placeholder<Symbol::Trading>();
    Symbol::Route::t route = Identifier_field::placeholder<Symbol::Route>();
    Account::t account = Identifier_field::placeholder<Account>();
    double price = 0.0;
    bool operator==(const t&) const = default;
};

constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "order_file.Cancel.t", field("order_id", &t::order_id),
        field("dir_marking", &t::dir_marking),
        field("tsym", &t::tsym).conv<Identifier_field::conv<Symbol::Trading>>(),
        field("route", &t::route).conv<Identifier_field::conv<Symbol::Route>>(),
        field("account", &t::account).conv<Identifier_field::conv<Account>>(),
        field("price", &t::price));
}
using Fields = parenlib::Fields<t>;

PARENLIB_SEXP_CONVERTERS(t);

}  // namespace Cancel

namespace Entry {

TOLVAR_FIELD_CASE(Halt, Halt_resume_data::t, scope);
TOLVAR_FIELD_CASE(Resume, Halt_resume_data::t, scope);
TOLVAR_FIELD_CASE(Cancel, Order_file::Cancel::t, cancel);
TOLVAR_FIELD_CASE(Message, std::string, text);
TOLVAR_FIELD_CASE(Ping, std::string, text);
TOLVAR_FIELD_CASE(Order, Order_file::Order::t, order);
// The index is the binary byte.
using t = std::variant<Halt, Resume, Cancel, Message, Ping, Order>;

constexpr auto describe(parenlib::tag<t>) {
    using parenlib::case_;
    return parenlib::variant<t>(
        "order_file.Entry.t", case_<Halt>("Halt", &Halt::scope),
        case_<Resume>("Resume", &Resume::scope), case_<Cancel>("Cancel", &Cancel::cancel),
        case_<Message>("Message", &Message::text), case_<Ping>("Ping", &Ping::text),
        case_<Order>("Order", &Order::order));
}

PARENLIB_SEXP_CONVERTERS(t);

}  // namespace Entry

namespace Line {

struct t {
    plinth::Time::t time = 0.0;
    Entry::t entry;
    // The whole line as it was read.
    std::string line;
    bool operator==(const t&) const = default;
};

constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("order_file.Line.t",
                               field("time", &t::time).conv<Field_conv::time>(),
                               field("entry", &t::entry), field("line", &t::line));
}

PARENLIB_SEXP_CONVERTERS(t);

}  // namespace Line

}  // namespace tolvar::Order_file
