#pragma once

// Every failure a derived record, variant or tuple reader can report, each with its exact
// message. LOC below is the type's location string ("common.Point.t"); every message starts
// with LOC followed directly by "_of_sexp". All raise `Conv::Of_sexp_error` carrying a
// `Failure` with the message and the named S-expression, except `no_variant_match`.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Conv_error {

// The internal signal of a polymorphic-variant reader that none of its cases matched: the
// text LOC "_of_sexp" and the S-expression. Complete readers turn it into
// `no_matching_variant_found`; it never reaches their callers.
class No_variant_match : public Exception {
public:
    No_variant_match(std::string text, Sexp::t sexp)
        : text_(std::move(text)), sexp_(std::move(sexp)) {}
    const std::string& text() const noexcept { return text_; }
    const Sexp::t& sexp() const noexcept { return sexp_; }

private:
    std::string text_;
    Sexp::t sexp_;
};

// "LOC_of_sexp: tuple of size N expected".
[[noreturn]] void tuple_of_size_n_expected(std::string_view loc, int64_t size, const Sexp::t& sexp);
// "LOC_of_sexp: sum tag does not take arguments".
[[noreturn]] void stag_no_args(std::string_view loc, const Sexp::t& sexp);
// "LOC_of_sexp: sum tag "TAG" has incorrect number of arguments", TAG always quoted.
[[noreturn]] void stag_incorrect_n_args(std::string_view loc, std::string_view tag,
                                        const Sexp::t& sexp);
// "LOC_of_sexp: sum tag must be a structured value".
[[noreturn]] void stag_takes_args(std::string_view loc, const Sexp::t& sexp);
// "LOC_of_sexp: a nested list is an invalid sum".
[[noreturn]] void nested_list_invalid_sum(std::string_view loc, const Sexp::t& sexp);
// "LOC_of_sexp: the empty list is an invalid sum".
[[noreturn]] void empty_list_invalid_sum(std::string_view loc, const Sexp::t& sexp);
// "LOC_of_sexp: unexpected sum tag".
[[noreturn]] void unexpected_stag(std::string_view loc, const Sexp::t& sexp);
// "LOC_of_sexp: record conversion: only pairs expected, their first element must be an atom";
// `sexp` is the offending element.
[[noreturn]] void record_only_pairs_expected(std::string_view loc, const Sexp::t& sexp);
// "LOC_of_sexp: WHAT: NAMES"; `names_rev` arrives in reverse order of appearance and is
// written in order of appearance, joined by single blanks.
[[noreturn]] void record_superfluous_fields(std::string_view what, std::string_view loc,
                                            const std::vector<std::string>& names_rev,
                                            const Sexp::t& sexp);
// `record_superfluous_fields` with "duplicate fields".
[[noreturn]] void record_duplicate_fields(std::string_view loc,
                                          const std::vector<std::string>& names_rev,
                                          const Sexp::t& sexp);
// `record_superfluous_fields` with "extra fields".
[[noreturn]] void record_extra_fields(std::string_view loc,
                                      const std::vector<std::string>& names_rev,
                                      const Sexp::t& sexp);
// The names of the pairs whose flag is true, in order, joined by single blanks.
std::string
record_get_undefined_loop(const std::vector<std::pair<bool, std::string_view>>& flagged);
// "LOC_of_sexp: the following record elements were undefined: NAMES".
[[noreturn]] void
record_undefined_elements(std::string_view loc, const Sexp::t& sexp,
                          const std::vector<std::pair<bool, std::string_view>>& flagged);
// "LOC_of_sexp: list instead of atom for record expected".
[[noreturn]] void record_list_instead_atom(std::string_view loc, const Sexp::t& sexp);
// "LOC_of_sexp: cannot convert values of types resulting from polymorphic record fields".
[[noreturn]] void record_poly_field_value(std::string_view loc, const Sexp::t& sexp);
// Raises `No_variant_match` with LOC "_of_sexp" and `sexp` (not an `Of_sexp_error`).
[[noreturn]] void no_variant_match(std::string_view loc, const Sexp::t& sexp);
// "TEXT: no matching variant found".
[[noreturn]] void no_matching_variant_found(std::string_view text, const Sexp::t& sexp);
// "LOC_of_sexp: polymorphic variant does not take arguments".
[[noreturn]] void ptag_no_args(std::string_view loc, const Sexp::t& sexp);
// "LOC_of_sexp: polymorphic variant tag "TAG" has incorrect number of arguments".
[[noreturn]] void ptag_incorrect_n_args(std::string_view loc, std::string_view tag,
                                        const Sexp::t& sexp);
// "LOC_of_sexp: polymorphic variant tag takes an argument".
[[noreturn]] void ptag_takes_args(std::string_view loc, const Sexp::t& sexp);
// "LOC_of_sexp: a nested list is an invalid polymorphic variant".
[[noreturn]] void nested_list_invalid_poly_var(std::string_view loc, const Sexp::t& sexp);
// "LOC_of_sexp: the empty list is an invalid polymorphic variant".
[[noreturn]] void empty_list_invalid_poly_var(std::string_view loc, const Sexp::t& sexp);
// "LOC_of_sexp: trying to convert a silly type".
[[noreturn]] void silly_type(std::string_view loc, const Sexp::t& sexp);
// "LOC_of_sexp: trying to convert an empty type".
[[noreturn]] void empty_type(std::string_view loc, const Sexp::t& sexp);

}  // namespace parenlib::Conv_error
