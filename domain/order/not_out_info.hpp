#pragma once

// The details of one order under the name of not-out information: order id, counterparty,
// symbol, direction, size and price. Written as the six-element list
// (oid cpty sym dir size price), the price with twelve significant digits; read from that
// list or from a record of the six named fields in any order. No binary form, no order.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/module_description.hpp"
#include "domain/market/dir.hpp"
#include "domain/market/friend_name.hpp"
#include "domain/market/identifier_field.hpp"
#include "domain/market/order_id.hpp"
#include "domain/symbol/identifier/trading.hpp"

namespace tolvar::Not_out_info {

struct t {
    Order_id::t oid = 0;
    Friend_name::t cpty = Identifier_field::placeholder<Friend_name>();
    Symbol::Trading::t sym = Identifier_field::placeholder<Symbol::Trading>();
    Dir::t dir = Dir::t::Buy;
    int64_t size = 0;
    double price = 0.0;
    bool operator==(const t&) const = default;
};

// The record form the reader also takes.
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "not_out_info.T.t", field("oid", &t::oid),
        field("cpty", &t::cpty).conv<Identifier_field::conv<Friend_name>>(),
        field("sym", &t::sym).conv<Identifier_field::conv<Symbol::Trading>>(),
        field("dir", &t::dir), field("size", &t::size), field("price", &t::price));
}

using tuple = std::tuple<Order_id::t, Friend_name::t, Symbol::Trading::t, Dir::t, int64_t, double>;
tuple to_tuple(const t& x);
t of_tuple(const tuple& x);

// The six-element list; the price "%.12G".
parenlib::Sexp::t sexp_of_t(const t& x);
// The record form, else (whatever made that fail) the six-element list: "not_out_info.T.
// tuple_of_sexp: tuple of size 6 expected" for another shape, then the first failing
// element's error (a NaN or infinite price refused).
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
// The machine form of the list, and back ("of_string failed on ..." on any failure).
TOLVAR_TEXT_FORMS(t);

// The section that declares the record and its forms, which the module includes.
namespace T {
using Not_out_info::of_string;
using Not_out_info::of_tuple;
using Not_out_info::sexp_of_t;
using Not_out_info::t;
using Not_out_info::t_of_sexp;
using Not_out_info::to_string;
using Not_out_info::to_tuple;
using Not_out_info::tuple;
}  // namespace T

}  // namespace tolvar::Not_out_info
