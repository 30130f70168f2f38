/*
 * Registers a converter that returns one prebuilt atom for its exception class.
 */
#include "base/sexp/conv/exn_magic.hpp"

namespace parenlib::Exn_magic {

void register_(const std::exception& template_exn, std::string name) {
    // Copied before `name` is moved into the atom.
    std::string declaration = name;
    Conv::Exn_converter::add_auto(
        template_exn, declaration,
        [atom = Sexp::atom(std::move(name))](const std::exception&) { return atom; });
}

}  // namespace parenlib::Exn_magic
