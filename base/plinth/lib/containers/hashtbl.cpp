/*
 * Holds the table code that needs no template parameters: the throw for a negative hash, and the
 * converters that print two of the module's exceptions as S-expressions.
 */
#include "base/plinth/lib/containers/hashtbl.hpp"

#include "base/sexp/core/exn_converter.hpp"

namespace plinth::Plinth_hashtbl {

void detail::negative_hash() {
    throw Hash_value_must_be_non_negative();
}

void register_exceptions() {
    using parenlib::Conv::Exn_converter::add_auto;
    add_auto<Hash_value_must_be_non_negative>([](const Hash_value_must_be_non_negative&) {
        return parenlib::Sexp::atom("plinth_hashtbl.Hash_value_must_be_non_negative");
    });
    // The exception already carries its key as an S-expression, so this one converter serves
    // tables of every key type.
    add_auto<Add_key_already_present>([](const Add_key_already_present& e) {
        return parenlib::Sexp::list(
            {parenlib::Sexp::atom("plinth_hashtbl.Add_key_already_present"), e.key()});
    });
}

}  // namespace plinth::Plinth_hashtbl
