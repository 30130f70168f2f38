#pragma once

// Whom a live command or an arb query is aimed at. `News_sym.t` is a symbol in a news
// vendor's symbology, tagged by the hash of its constructor's name (read only as spelled:
// (Reuters X), (Bloomberg X)); `Target.t` is an ordinary union whose reader also takes
// lower-case-first names, and whose binary form is its index byte then the argument.

#include <string>
#include <variant>
#include <vector>

#include "base/sexp/sexp.hpp"
#include "base/sexp/tag.hpp"
#include "base/sexp/variant.hpp"
#include "domain/control/live_query_args.hpp"
#include "domain/market/arb_group.hpp"
#include "domain/market/arb_id.hpp"
#include "domain/market/order_id.hpp"
#include "domain/symbol/reuters.hpp"
#include "domain/symbol/trading.hpp"

namespace tolvar::Live_query {

namespace News_sym {
struct Reuters {
    std::string sym;
    bool operator==(const Reuters&) const = default;
};
struct Bloomberg {
    std::string sym;
    bool operator==(const Bloomberg&) const = default;
};
using t = std::variant<Reuters, Bloomberg>;
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_variant<t>("live_query.News_sym.t",
                                     parenlib::case_<Reuters>("Reuters", &Reuters::sym),
                                     parenlib::case_<Bloomberg>("Bloomberg", &Bloomberg::sym));
}
parenlib::Sexp::t sexp_of_t(const t& n);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace News_sym

namespace Target {
using news_sym = Live_query::News_sym::t;

struct All_arbs {
    bool operator==(const All_arbs&) const = default;
};
struct Arb {
    Arb_id::t id = Identifier_field::placeholder<Arb_id>();
    bool operator==(const Arb&) const = default;
};
struct Arb_list {
    std::vector<Arb_id::t> ids;
    bool operator==(const Arb_list&) const = default;
};
struct Group {
    Arb_group::t group = Identifier_field::placeholder<Arb_group>();
    bool operator==(const Group&) const = default;
};
struct Ric_extension {
    std::string ext;
    bool operator==(const Ric_extension&) const = default;
};
struct Sym {
    Symbol::Reuters::t ric = Identifier_field::placeholder<Symbol::Reuters>();
    bool operator==(const Sym&) const = default;
};
struct Trading_sym {
    Symbol::Trading::t sym = Identifier_field::placeholder<Symbol::Trading>();
    bool operator==(const Trading_sym&) const = default;
};
struct News_sym {
    news_sym sym;
    bool operator==(const News_sym&) const = default;
};
struct Order_creator {
    Order_id::t id = 0;
    bool operator==(const Order_creator&) const = default;
};
struct Everyone {
    bool operator==(const Everyone&) const = default;
};
struct System {
    bool operator==(const System&) const = default;
};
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
parenlib::Sexp::t sexp_of_t(const t& x);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Target

}  // namespace tolvar::Live_query
