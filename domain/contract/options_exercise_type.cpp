/*
 * Converts exercise styles to and from their names and one-letter codes. Both directions use one
 * name table, indexed by the enum's value, so no separate list of letters exists.
 */
#include "domain/contract/options_exercise_type.hpp"

#include <array>
#include <cstddef>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Options::Exercise_type {

namespace {
// Keep the order of the enum, and keep first letters distinct, since the letter alone must
// identify a style.
constexpr std::array<std::string_view, 4> exercise_type_names{"American", "European", "German",
                                                              "Italian"};
}  // namespace

PARENLIB_DERIVED_SEXP_CONVERTERS(t)
std::string to_string(t x) {
    return std::string(exercise_type_names[static_cast<std::size_t>(x)]);
}
t of_string(std::string_view s) {
    for (std::size_t i = 0; i < exercise_type_names.size(); ++i) {
        // "G" matches at index 2 and gives German; "g", "Ger" and empty text match nothing and
        // reach the failure.
        if (s == exercise_type_names[i] || s == exercise_type_names[i].substr(0, 1)) {
            return static_cast<t>(i);
        }
    }
    plinth::Plinth_printf::failwithf("Exercise_type.of_string: invalid Exercise_type [%s]",
                                     std::string(s));
}
char to_char(t x) {
    return exercise_type_names[static_cast<std::size_t>(x)][0];
}
t of_char(char c) {
    for (std::size_t i = 0; i < exercise_type_names.size(); ++i) {
        if (c == exercise_type_names[i][0]) {
            return static_cast<t>(i);
        }
    }
    plinth::Plinth_printf::failwithf("Exercise_type.of_char: invalid Exercise_type [%c]", c);
}

}  // namespace tolvar::Options::Exercise_type
