/*
 * Registers one converter for each of the two empty-tree exceptions; since the exceptions add no
 * fields, each converter ignores its argument and answers with a constant atom naming the
 * exception.
 */
#include "base/plinth/lib/containers/set_tree.hpp"

#include "base/sexp/core/exn_converter.hpp"

namespace plinth::Plinth_set::Tree0 {

void register_exceptions() {
    using parenlib::Conv::Exn_converter::add_auto;
    add_auto<Set_min_elt_exn_of_empty_set>([](const Set_min_elt_exn_of_empty_set&) {
        return parenlib::Sexp::atom("plinth_set.Tree0.Set_min_elt_exn_of_empty_set");
    });
    add_auto<Set_max_elt_exn_of_empty_set>([](const Set_max_elt_exn_of_empty_set&) {
        return parenlib::Sexp::atom("plinth_set.Tree0.Set_max_elt_exn_of_empty_set");
    });
}

}  // namespace plinth::Plinth_set::Tree0
