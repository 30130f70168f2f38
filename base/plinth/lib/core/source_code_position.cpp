/*
 * Captures call-site positions and turns them into S-expressions: a short hand-built form for
 * people, and the full record form, written and read through the derived converters.
 */
#include "base/plinth/lib/core/source_code_position.hpp"

namespace plinth::Source_code_position {

namespace {
using parenlib::Sexp::atom;
using parenlib::Sexp::list;

parenlib::Sexp::t field(const char* name, parenlib::Sexp::t value) {
    return list({atom(name), std::move(value)});
}
parenlib::Sexp::t int_atom(int64_t n) {
    return parenlib::Conv::sexp_of_int(n);
}
}  // namespace

t here(std::source_location loc) {
    // `column()` counts from 1 and gives 0 when unknown, so column 5 becomes 4, while an unknown
    // column stays 0 and not -1.
    return {loc.file_name(), static_cast<int64_t>(loc.line()), 0,
            loc.column() > 0 ? static_cast<int64_t>(loc.column()) - 1 : 0};
}

parenlib::Sexp::t to_sexp_hum(const t& p) {
    return list({field("file", atom(p.pos_fname)), field("line", int_atom(p.pos_lnum))});
}

parenlib::Sexp::t sexp_of_t(const t& p) {
    return parenlib::derived_sexp_of(p);
}

t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace plinth::Source_code_position
