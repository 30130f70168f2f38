// The selectors read from S-expression text (the input's first line) and asked about the rest
// of the input: as a date selector asked about a date, as a string selector and as a string
// list selector asked about the rest. Text is read or refused with a conversion error (or
// the pattern compiler's error for a bad pattern); a string list reads back from its
// S-expression and holds the strings it selects.
#include "base/plinth/extended/lib/core/selector.hpp"

#include <algorithm>
#include <string>

#include "base/plinth/extended/lib/core/regex.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Selector = plinth_extended::Selector;

template <typename Read>
auto selector_read(std::string_view text, Read read)
    -> decltype(fuzz::Binary_reads::of_text(text, read)) {
    try {
        return fuzz::Binary_reads::of_text(text, read);
    } catch (const plinth_extended::Regex::Error&) {
        return std::nullopt;
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(selector) {
    const std::size_t cut = std::min(input.find('\n'), input.size());
    const std::string_view text = input.substr(0, cut);
    const std::string_view subject = input.substr(std::min(cut + 1, input.size()));
    if (auto d = selector_read(text, Selector::Date_selector::t_of_sexp)) {
        for (int day : {1, 15, 28}) {
            Selector::Date_selector::eval(
                *d, plinth::Date::create_exn(2024, plinth::Month::t::Feb, day));
        }
    }
    if (auto s = selector_read(text, [](const parenlib::Sexp::t& x) {
            return Selector::String_selector::t_of_sexp(x);
        })) {
        try {
            Selector::String_selector::eval(*s, subject);
        } catch (const plinth_extended::Regex::Error&) {
            // A match that runs into the matcher's limits.
        }
    }
    if (auto l = selector_read(text, Selector::String_list_selector::t_of_sexp)) {
        fuzz::require(Selector::String_list_selector::t_of_sexp(
                          Selector::String_list_selector::sexp_of_t(*l)) == *l,
                      "a string list reads back from its S-expression");
        fuzz::require(Selector::String_list_selector::eval(*l, subject) ==
                          (std::find(l->begin(), l->end(), subject) != l->end()),
                      "a string list selects exactly its strings");
    }
}
