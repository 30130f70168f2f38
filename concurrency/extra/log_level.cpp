/*
 * Converts log levels to and from text and S-expressions, and ranks them by verbosity.
 */
#include "concurrency/extra/log_level.hpp"

#include "base/plinth/lib/plinth_printf.hpp"
#include "base/sexp/conv.hpp"

namespace nimbic::Log::Level {

t of_string(const std::string& s) {
    // Matches against to_string's own spellings, so the two stay inverse; case counts, and "debug"
    // is refused.
    for (t l : {t::Debug, t::Info, t::Error}) {
        if (s == to_string(l)) {
            return l;
        }
    }
    plinth::Plinth_printf::failwithf("not a valid level %s", s);
}

std::string to_string(t l) {
    switch (l) {
    case t::Debug:
        return "Debug";
    case t::Info:
        return "Info";
    case t::Error:
        return "Error";
    }
    // Reached only by a value outside the three enumerators.
    return "Error";
}

parenlib::Sexp::t sexp_of_t(t l) {
    return parenlib::derived_sexp_of(l);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

// Rests on the enumerators' numeric order: the smaller value is the more verbose, and equal levels
// give true.
bool equal_or_more_verbose_than(t a, t b) {
    return static_cast<int>(a) <= static_cast<int>(b);
}

}  // namespace nimbic::Log::Level
