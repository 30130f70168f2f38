#include "domain/order/order_file_fields.hpp"

#include "base/sexp/exception.hpp"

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

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace Halt_resume_data

namespace Dir_marking {

std::string_view to_string(t x) {
    switch (x) {
    case t::Buy:
        return "B";
    case t::Sell_long:
        return "S";
    case t::Sell_short:
        return "T";
    case t::Sell_short_exempt:
        return "X";
    }
    throw parenlib::Invalid_argument("Dir_marking.to_string: value outside the type");
}

t of_string(std::string_view s) {
    if (s.size() == 1) {
        switch (s[0]) {
        case 'B':
            return t::Buy;
        case 'S':
            return t::Sell_long;
        case 'T':
            return t::Sell_short;
        case 'X':
            return t::Sell_short_exempt;
        default:
            break;
        }
    }
    throw parenlib::Failure("Dir_marking.of_string: illegal arguments: " + std::string(s));
}

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace Dir_marking

namespace Time_in_force {

std::string to_string(const t& x) {
    switch (x.index()) {
    case 0:
        return "D";
    case 1:
        return "O";
    case 2:
        return "IOC";
    case 3:
        return "C";
    default:
        return std::get<Unknown>(x).text;
    }
}

t of_string(std::string_view s) {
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

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace Time_in_force

}  // namespace tolvar::Order_file
