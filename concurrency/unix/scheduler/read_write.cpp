/*
 * Converts a direction to its opposite and to and from its text; reading is case-sensitive and
 * accepts only a bare atom, so "read" or a list containing Read is a conversion error.
 */
#include "concurrency/unix/scheduler/read_write.hpp"

#include "base/sexp/core/conv.hpp"

namespace nimbic::Read_write::Key {

t flip(t k) {
    return k == t::Read ? t::Write : t::Read;
}

parenlib::Sexp::t sexp_of_t(t k) {
    return parenlib::Sexp::atom(k == t::Read ? "Read" : "Write");
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    if (s.is_atom()) {
        if (s.text() == "Read") {
            return t::Read;
        }
        if (s.text() == "Write") {
            return t::Write;
        }
    }
    parenlib::Conv::of_sexp_error("read_write.Key.t_of_sexp: no matching variant found", s);
}

}  // namespace nimbic::Read_write::Key
