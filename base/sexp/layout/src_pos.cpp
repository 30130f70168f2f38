#include "base/sexp/layout/src_pos.hpp"

#include "base/sexp/core/format.hpp"

namespace parenlib::Src_pos {

Sexp::t Relative::sexp_of_t(const t& p) {
    return Sexp::atom(format("%d:%d", p.line, p.column));
}

Sexp::t Absolute::sexp_of_t(const t& p) {
    return Relative::sexp_of_t(p);
}

}  // namespace parenlib::Src_pos
