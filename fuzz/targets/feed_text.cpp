// Vendor sizes and prices read from feed text: each reader answers or refuses with its Failure
// or Invalid_argument. A size is between 0 and the largest native integer and its decimal text
// reads back to it; a price of text without a blank is the value of the text as a term.
#include <cmath>
#include <optional>
#include <string>

#include "domain/feed/qf_utils.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

// The refusals its readers document.
constexpr std::string_view feed_text_refusals[] = {
    "Failure: int_of_string",
    "Invalid_argument: Float.of_string ",
    "Invalid_argument: float_of_frac: ",
    "Invalid_argument: size_of_string: negative size: ",
};

namespace Qf_utils = tolvar::Qf_utils;

bool feed_text_same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

CHOMPLET_FUZZ_TARGET(feed_text) {
    using fuzz::Domain_reads::refusing;
    if (auto n = refusing(feed_text_refusals,
                          [&] { return std::optional(Qf_utils::size_of_string_exn(input)); })) {
        fuzz::require(*n >= 0 && *n <= Qf_utils::max_size, "a size is a native integer");
        fuzz::require(Qf_utils::size_of_string_exn(std::to_string(*n)) == *n,
                      "a size's text reads back to it");
    }
    refusing(feed_text_refusals, [&] { return std::optional(Qf_utils::float_of_frac_exn(input)); });
    const auto term = refusing(feed_text_refusals,
                               [&] { return std::optional(Qf_utils::float_of_term_exn(input)); });
    const auto price = refusing(
        feed_text_refusals, [&] { return std::optional(Qf_utils::price_of_string_exn(input)); });
    if (input.find(' ') == std::string_view::npos) {
        fuzz::require(term.has_value() == price.has_value() &&
                          (!term || feed_text_same(*term, *price)),
                      "a price without a blank is its term");
    }
}
