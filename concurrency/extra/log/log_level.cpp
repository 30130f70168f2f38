/*
 * Level names come from the derived S-expressions, and parsing compares against those same names,
 * so both directions agree. Verbosity is the enum's position.
 */
#include "concurrency/extra/log/log_level.hpp"

#include <array>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/core/conv.hpp"

namespace nimbic::Log::Level {

t of_string(const std::string& s) {
    for (t l : {t::Debug, t::Info, t::Error}) {
        if (s == to_string(l)) {
            return l;
        }
    }
    plinth::Plinth_printf::failwithf("not a valid level %s", s);
}

std::string to_string(t l) {
    // The declared names, looked up once.
    static const std::array<std::string, 3> names = {
        sexp_of_t(t::Debug).text(), sexp_of_t(t::Info).text(), sexp_of_t(t::Error).text()};
    // The enum's position is the index, so `names` must keep the declaration order.
    return names[static_cast<size_t>(l)];
}

parenlib::Sexp::t sexp_of_t(t l) {
    return parenlib::derived_sexp_of(l);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

namespace detail {
bool equal_or_more_verbose_than(t a, t b) {
    // With Debug 0, Info 1 and Error 2, (Info, Error) gives 1 <= 2, true, and (Info, Debug) gives
    // 1 <= 0, false.
    return static_cast<int>(a) <= static_cast<int>(b);
}
}  // namespace detail

}  // namespace nimbic::Log::Level
