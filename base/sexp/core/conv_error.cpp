/*
 * Builds the text of each conversion failure and raises it, so the functions here never return,
 * apart from the one that only joins field names. Fixed messages go through a shared helper that
 * appends strings, while those with a size, a tag or field names go through format; both end in
 * Conv::of_sexp_error with the caller's node. The exception is the variant mismatch signal, thrown
 * directly as its own type so that a reader can catch it and try something else or turn it into a
 * final error.
 */
#include "base/sexp/core/conv_error.hpp"

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/format.hpp"

namespace parenlib::Conv_error {

namespace {

// Joins loc, the fixed suffix and rest by plain appending, so a percent sign in either argument
// stays literal. With loc "common.Point.t" and rest "unexpected sum tag" the message is
// "common.Point.t_of_sexp: unexpected sum tag".
[[noreturn]] void fail(std::string_view loc, std::string_view rest, const Sexp::t& sexp) {
    std::string message(loc);
    message.append("_of_sexp: ");
    message.append(rest);
    Conv::of_sexp_error(std::move(message), sexp);
}

}  // namespace

void tuple_of_size_n_expected(std::string_view loc, int64_t size, const Sexp::t& sexp) {
    Conv::of_sexp_error(format("%s_of_sexp: tuple of size %d expected", loc, size), sexp);
}

void stag_no_args(std::string_view loc, const Sexp::t& sexp) {
    fail(loc, "sum tag does not take arguments", sexp);
}

void stag_incorrect_n_args(std::string_view loc, std::string_view tag, const Sexp::t& sexp) {
    Conv::of_sexp_error(
        format("%s_of_sexp: sum tag %S has incorrect number of arguments", loc, tag), sexp);
}

void stag_takes_args(std::string_view loc, const Sexp::t& sexp) {
    fail(loc, "sum tag must be a structured value", sexp);
}

void nested_list_invalid_sum(std::string_view loc, const Sexp::t& sexp) {
    fail(loc, "a nested list is an invalid sum", sexp);
}

void empty_list_invalid_sum(std::string_view loc, const Sexp::t& sexp) {
    fail(loc, "the empty list is an invalid sum", sexp);
}

void unexpected_stag(std::string_view loc, const Sexp::t& sexp) {
    fail(loc, "unexpected sum tag", sexp);
}

void record_only_pairs_expected(std::string_view loc, const Sexp::t& sexp) {
    fail(loc, "record conversion: only pairs expected, their first element must be an atom", sexp);
}

// The parameter order differs from the message order: what comes first here but is printed after
// loc. An empty names_rev still raises, with nothing after the last colon.
void record_superfluous_fields(std::string_view what, std::string_view loc,
                               const std::vector<std::string>& names_rev, const Sexp::t& sexp) {
    std::string names;
    // Walking backwards restores the input order: names_rev of {"c", "b"} gives "b c".
    for (auto it = names_rev.rbegin(); it != names_rev.rend(); ++it) {
        if (!names.empty()) {
            names.push_back(' ');
        }
        names.append(*it);
    }
    Conv::of_sexp_error(format("%s_of_sexp: %s: %s", loc, what, names), sexp);
}

void record_duplicate_fields(std::string_view loc, const std::vector<std::string>& names_rev,
                             const Sexp::t& sexp) {
    record_superfluous_fields("duplicate fields", loc, names_rev, sexp);
}

void record_extra_fields(std::string_view loc, const std::vector<std::string>& names_rev,
                         const Sexp::t& sexp) {
    record_superfluous_fields("extra fields", loc, names_rev, sexp);
}

// Unlike the other functions here it returns normally. The pairs (true, x), (false, y), (true, z)
// give "x z", and no true flag gives an empty string.
std::string
record_get_undefined_loop(const std::vector<std::pair<bool, std::string_view>>& flagged) {
    std::string names;
    for (const auto& [undefined, name] : flagged) {
        if (undefined) {
            if (!names.empty()) {
                names.push_back(' ');
            }
            names.append(name);
        }
    }
    return names;
}

// Takes the flags of defined fields too, since the filtering happens here. It raises even when no
// flag is true, so the caller must decide beforehand that a field is missing.
void record_undefined_elements(std::string_view loc, const Sexp::t& sexp,
                               const std::vector<std::pair<bool, std::string_view>>& flagged) {
    Conv::of_sexp_error(format("%s_of_sexp: the following record elements were undefined: %s", loc,
                               record_get_undefined_loop(flagged)),
                        sexp);
}

void record_list_instead_atom(std::string_view loc, const Sexp::t& sexp) {
    fail(loc, "list instead of atom for record expected", sexp);
}

void record_poly_field_value(std::string_view loc, const Sexp::t& sexp) {
    fail(loc, "cannot convert values of types resulting from polymorphic record fields", sexp);
}

// The text stops before any colon so that no_matching_variant_found can complete it: loc "M.t"
// gives "M.t_of_sexp", later "M.t_of_sexp: no matching variant found".
void no_variant_match(std::string_view loc, const Sexp::t& sexp) {
    std::string text(loc);
    text.append("_of_sexp");
    throw No_variant_match(std::move(text), sexp);
}

// Expects text that already ends in "_of_sexp", as No_variant_match::text() does; a bare location
// would lose the suffix, because none is added here.
void no_matching_variant_found(std::string_view text, const Sexp::t& sexp) {
    std::string message(text);
    message.append(": no matching variant found");
    Conv::of_sexp_error(std::move(message), sexp);
}

void ptag_no_args(std::string_view loc, const Sexp::t& sexp) {
    fail(loc, "polymorphic variant does not take arguments", sexp);
}

void ptag_incorrect_n_args(std::string_view loc, std::string_view tag, const Sexp::t& sexp) {
    Conv::of_sexp_error(
        format("%s_of_sexp: polymorphic variant tag %S has incorrect number of arguments", loc,
               tag),
        sexp);
}

void ptag_takes_args(std::string_view loc, const Sexp::t& sexp) {
    fail(loc, "polymorphic variant tag takes an argument", sexp);
}

void nested_list_invalid_poly_var(std::string_view loc, const Sexp::t& sexp) {
    fail(loc, "a nested list is an invalid polymorphic variant", sexp);
}

void empty_list_invalid_poly_var(std::string_view loc, const Sexp::t& sexp) {
    fail(loc, "the empty list is an invalid polymorphic variant", sexp);
}

void silly_type(std::string_view loc, const Sexp::t& sexp) {
    fail(loc, "trying to convert a silly type", sexp);
}

void empty_type(std::string_view loc, const Sexp::t& sexp) {
    fail(loc, "trying to convert an empty type", sexp);
}

}  // namespace parenlib::Conv_error
