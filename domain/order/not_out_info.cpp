/*
 * Converts order details between their struct, a plain tuple and S-expressions, and hands the
 * S-expression pair to the text-form macro through a small description struct. Writing produces
 * only the positional list, while reading tries the record first and falls back to that list. The
 * field order must stay the same in the tuple, the writer and the list reader, since position
 * alone says which value is which.
 */
#include "domain/order/not_out_info.hpp"

#include "base/plinth/lib/core/sexpable.hpp"
#include "base/plinth/lib/prelude/common.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"

namespace tolvar::Not_out_info {

namespace {
struct not_out_info_description {
    using t = Not_out_info::t;
    static parenlib::Sexp::t sexp_of_t(const t& x) { return Not_out_info::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Not_out_info::t_of_sexp(s); }
};
}  // namespace

tuple to_tuple(const t& x) {
    return {x.oid, x.cpty, x.sym, x.dir, x.size, x.price};
}
t of_tuple(const tuple& x) {
    return t{std::get<0>(x), std::get<1>(x), std::get<2>(x),
             std::get<3>(x), std::get<4>(x), std::get<5>(x)};
}

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::Sexp::list({Order_id::sexp_of_t(x.oid), Friend_name::sexp_of_t(x.cpty),
                                 Symbol::Trading::sexp_of_t(x.sym), Dir::sexp_of_t(x.dir),
                                 parenlib::Conv::sexp_of_int(x.size),
                                 plinth::Common::sexp_of_decimal(x.price)});
}

t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    try {
        return parenlib::derived_of_sexp<t>(s);
    } catch (...) {
        // Dropped on purpose: a text that is no record form is read as the list, whose error
        // is the one reported.
    }
    // The atom test comes first, so the length is asked only of a list.
    if (s.is_atom() || s.items().size() != 6) {
        parenlib::Conv_error::tuple_of_size_n_expected("not_out_info.T.tuple", 6, s);
    }
    const auto& items = s.items();
    // Elements are read left to right, so with both the direction and the price malformed, the
    // direction's error is the one raised.
    const Order_id::t oid = Order_id::t_of_sexp(items[0]);
    Friend_name::t cpty = Friend_name::t_of_sexp(items[1]);
    Symbol::Trading::t sym = Symbol::Trading::t_of_sexp(items[2]);
    const Dir::t dir = Dir::t_of_sexp(items[3]);
    const int64_t size = parenlib::Conv::int_of_sexp(items[4]);
    return t{
        oid, std::move(cpty), std::move(sym), dir, size, plinth::Common::decimal_of_sexp(items[5])};
}

TOLVAR_SEXP_TEXT_FORMS(t, not_out_info_description)

}  // namespace tolvar::Not_out_info
