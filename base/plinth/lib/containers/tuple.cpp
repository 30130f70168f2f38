/*
 * Guards tuple conversion: an atom or a list of another length is reported at loc, otherwise the
 * list's elements are returned by reference.
 */
#include "base/plinth/lib/containers/tuple.hpp"

namespace plinth::Tuple::detail {

const parenlib::Sexp::elements& items_of_size(std::string_view loc, size_t n,
                                              const parenlib::Sexp::t& s) {
    if (s.is_atom() || s.items().size() != n) {
        parenlib::Conv_error::tuple_of_size_n_expected(loc, static_cast<int64_t>(n), s);
    }
    return s.items();
}

}  // namespace plinth::Tuple::detail
