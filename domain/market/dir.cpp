#include "domain/market/dir.hpp"

#include "base/plinth/lib/core/sexpable.hpp"
#include "base/sexp/conv.hpp"

namespace tolvar::Dir {

namespace {
using stringable = plinth::Sexpable::To_stringable<description>;
}  // namespace

parenlib::Sexp::t sexp_of_t(const t& d) {
    return parenlib::derived_sexp_of(d);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
std::string to_string(t d) {
    return stringable::to_string(d);
}
t of_string(std::string_view s) {
    return stringable::of_string(s);
}

}  // namespace tolvar::Dir
