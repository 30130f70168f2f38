// The string utilities over the input and its two halves (cut at the first NUL byte, the
// second half also cut at newlines into a list): strict and lenient unescaping agree with
// their result forms, a value where one succeeds and the other's error text where it fails;
// natural order is antisymmetric and zero exactly on equal strings; substring search agrees
// with a plain search; edit distance is symmetric and within the length bounds; squeezing,
// padding, line breaking, word wrapping and pattern consolidation answer or fail as
// documented.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/extended/lib/text/extended_string.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Es = plinth_extended::Extended_string;

void string_utilities_unescape(std::string_view s, bool strict) {
    const auto res = Es::unescaped_res(s, {.strict = strict});
    try {
        const std::string v = Es::unescaped(s, {.strict = strict});
        fuzz::require(res.is_ok() && res.ok_value() == v, "unescaped succeeds as unescaped_res");
    } catch (const parenlib::Invalid_argument& e) {
        fuzz::require(res.is_error() &&
                          e.message() == parenlib::format(
                                             "String.unescaped error at position %d of %s: %s",
                                             res.error_value().first, s, res.error_value().second),
                      "unescaped fails with unescaped_res's error");
    }
}

int string_utilities_sign(int64_t x) {
    return x < 0 ? -1 : x > 0 ? 1 : 0;
}

}  // namespace

CHOMPLET_FUZZ_TARGET(string_utilities) {
    const std::size_t cut = std::min(input.find('\0'), input.size());
    const std::string_view a = input.substr(0, cut);
    const std::string_view b = input.substr(std::min(cut + 1, input.size()));
    string_utilities_unescape(input, true);
    string_utilities_unescape(input, false);
    const int ab = string_utilities_sign(Es::collate(a, b));
    fuzz::require(ab == -string_utilities_sign(Es::collate(b, a)), "collate is antisymmetric");
    fuzz::require((ab == 0) == (a == b), "collate is zero exactly on equal strings");
    fuzz::require(Es::is_substring(a, b) == (b.find(a) != std::string_view::npos),
                  "is_substring agrees with a plain search");
    if (a.size() * b.size() <= 1 << 16) {
        const int64_t d = Es::edit_distance(a, b);
        fuzz::require(d == Es::edit_distance(b, a), "edit distance is symmetric");
        fuzz::require(d <= static_cast<int64_t>(std::max(a.size(), b.size())) &&
                          d >= static_cast<int64_t>(std::max(a.size(), b.size()) -
                                                    std::min(a.size(), b.size())),
                      "edit distance lies within the length bounds");
        fuzz::require(Es::edit_distance(a, b, {.transpose = true}) <= d,
                      "transpositions never lengthen the distance");
    }
    const std::string squeezed = Es::squeeze(input);
    fuzz::require(squeezed.size() <= input.size(), "squeeze never lengthens");
    const int64_t n = a.empty() ? 0 : static_cast<unsigned char>(a[0]);
    fuzz::require(static_cast<int64_t>(Es::pad_left(b, n).size()) ==
                      std::max(n, static_cast<int64_t>(b.size())),
                  "pad_left fills to the width");
    Es::line_break(b, n);
    Es::word_wrap(b, {.soft_limit = n, .hard_limit = std::max<int64_t>(1, n / 2)});
    std::vector<std::string> strings;
    for (std::string_view rest = b; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        strings.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    try {
        Es::consolidate_strings(strings);
        Es::consolidate_strings_(n, strings);
    } catch (const parenlib::Failure&) {
        // A digit run too long for an int.
    } catch (const parenlib::Invalid_argument&) {
        // No string in the Bounds style.
    }
}
