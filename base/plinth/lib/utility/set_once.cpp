/*
 * Ties the Already_set exception type to the fixed atom its S-expression form shows.
 */
#include "base/plinth/lib/utility/set_once.hpp"

#include "base/sexp/conv/exn_magic.hpp"

namespace plinth::Set_once::detail {

void register_exceptions() {
    parenlib::Exn_magic::register_(Already_set(), "set_once.ml.Already_set");
}

}  // namespace plinth::Set_once::detail
