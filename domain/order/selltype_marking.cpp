#include "domain/order/selltype_marking.hpp"

#include <string>

#include "base/sexp/exception.hpp"

namespace tolvar::Selltype_marking {

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

std::string_view to_string(t marking, Dir::t dir) {
    if (dir == Dir::t::Buy) {
        return "B";
    }
    switch (marking) {
    case t::ST_short:
        return "T";
    case t::ST_long:
        return "S";
    case t::ST_exempt:
        return "X";
    }
    throw parenlib::Invalid_argument("Selltype_marking.to_string: value outside the type");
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
