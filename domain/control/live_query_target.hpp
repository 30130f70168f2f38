#pragma once

// Whom a live command or an arb query is aimed at. `News_sym.t` is a symbol in a news
// vendor's symbology, tagged by the hash of its constructor's name (read only as spelled:
// (Reuters X), (Bloomberg X)); `Target.t` is an ordinary union whose reader also takes
// lower-case-first names, and whose binary form is its index byte then the argument.

#include <string>
#include <variant>
#include <vector>

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/control/live_query_args.hpp"
#include "domain/forms/constant_case.hpp"
#include "domain/forms/field_case.hpp"
#include "domain/market/arb_group.hpp"
#include "domain/market/arb_id.hpp"
#include "domain/market/order_id.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/symbol/identifier/trading.hpp"

namespace tolvar::Live_query {

namespace News_sym {
TOLVAR_FIELD_CASE(Reuters, std::string, sym);
TOLVAR_FIELD_CASE(Bloomberg, std::string, sym);
using t = std::variant<Reuters, Bloomberg>;
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_variant<t>("live_query.News_sym.t",
                                     parenlib::case_<Reuters>("Reuters", &Reuters::sym),
                                     parenlib::case_<Bloomberg>("Bloomberg", &Bloomberg::sym));
}
PARENLIB_SEXP_CONVERTERS(t);
}  // namespace News_sym

namespace Target {
struct All_arbs : Constant_case<All_arbs> {};
struct Arb {
    Arb_id::t id = Identifier_field::placeholder<Arb_id>();
    bool operator==(const Arb&) const = default;
};
TOLVAR_FIELD_CASE(Arb_list, std::vector<Arb_id::t>, ids);
struct Group {
    Arb_group::t group = Identifier_field::placeholder<Arb_group>();
    bool operator==(const Group&) const = default;
};
TOLVAR_FIELD_CASE(Ric_extension, std::string, ext);
struct Sym {
    Symbol::Reuters::t ric = Identifier_field::placeholder<Symbol::Reuters>();
    bool operator==(const Sym&) const = default;
};
struct Trading_sym {
    Symbol::Trading::t sym = Identifier_field::placeholder<Symbol::Trading>();
    bool operator==(const Trading_sym&) const = default;
};
TOLVAR_FIELD_CASE(News_sym, Live_query::News_sym::t, sym);
struct Order_creator {
    Order_id::t id = 0;
    bool operator==(const Order_creator&) const = default;
};
struct Everyone : Constant_case<Everyone> {};
struct System : Constant_case<System> {};
using t = std::variant<All_arbs, Arb, Arb_list, Group, Ric_extension, Sym, Trading_sym, News_sym,
                       Order_creator, Everyone, System>;
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::arg;
    using parenlib::case_;
    return parenlib::variant<t>(
        "live_query.Target.t", case_<All_arbs>("All_arbs"),
        case_<Arb>("Arb", arg<Identifier_field::conv<Arb_id>>(&Arb::id)),
        case_<Arb_list>("Arb_list",
                        arg<detail::list_conv<Identifier_field::conv<Arb_id>>>(&Arb_list::ids)),
        case_<Group>("Group", arg<Identifier_field::conv<Arb_group>>(&Group::group)),
        case_<Ric_extension>("Ric_extension", &Ric_extension::ext),
        case_<Sym>("Sym", arg<Identifier_field::conv<Symbol::Reuters>>(&Sym::ric)),
        case_<Trading_sym>("Trading_sym",
                           arg<Identifier_field::conv<Symbol::Trading>>(&Trading_sym::sym)),
        case_<News_sym>("News_sym", &News_sym::sym),
        case_<Order_creator>("Order_creator", &Order_creator::id), case_<Everyone>("Everyone"),
        case_<System>("System"));
}
PARENLIB_SEXP_CONVERTERS(t);
}  // namespace Target

}  // namespace tolvar::Live_query
