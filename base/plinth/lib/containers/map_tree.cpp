/*
 * Turns the two exceptions raised for an empty tree's missing minimum or maximum into fixed
 * S-expression atoms.
 */
#include "base/plinth/lib/containers/map_tree.hpp"

#include "base/sexp/core/exn_converter.hpp"

namespace plinth::Plinth_map::Tree0 {

void register_exceptions() {
    using parenlib::Conv::Exn_converter::add_auto;
    // The argument goes unused because the exception class adds no fields; the literal must be
    // edited by hand if the class is renamed.
    add_auto<Map_min_elt_exn_of_empty_map>([](const Map_min_elt_exn_of_empty_map&) {
        return parenlib::Sexp::atom("plinth_map.Tree0.Map_min_elt_exn_of_empty_map");
    });
    add_auto<Map_max_elt_exn_of_empty_map>([](const Map_max_elt_exn_of_empty_map&) {
        return parenlib::Sexp::atom("plinth_map.Tree0.Map_max_elt_exn_of_empty_map");
    });
}

}  // namespace plinth::Plinth_map::Tree0
