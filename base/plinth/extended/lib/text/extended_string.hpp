#pragma once

// String operations the base library's string module lacks: natural-order comparison,
// unescaping, squeezing, substring search, padding, line breaking, word wrapping, pattern
// consolidation and edit distance. Strings are bytes; every operation is a pure function.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/result.hpp"

namespace plinth_extended::Extended_string {

// Natural order: digit runs compare by value (a longer significant run is larger; equal
// values with fewer leading zeros first), other bytes by code; a proper prefix first. Only
// the sign is meaningful; 0 exactly for equal strings.
int64_t collate(std::string_view a, std::string_view b);

struct unescape_options {
    // Lenient mode copies a bad escape's backslash and reads on; a code above 255 fails in
    // both modes.
    bool strict = true;
};
// Reverses backslash escaping (\\ \" \b \n \r \t \xHH \DDD, and a backslash-newline that
// drops the next line's indentation). Invalid_argument "String.unescaped error at position
// %d of %s: %s" on a bad escape.
std::string unescaped(std::string_view s, unescape_options options = {});
// The same, with the first error's position and message as the error.
plinth::Result::t<std::string, std::pair<int64_t, std::string>>
unescaped_res(std::string_view s, unescape_options options = {});

// Every run of spaces, newlines, tabs and carriage returns becomes one space.
std::string squeeze(std::string_view s);

// Whether `pattern` occurs in `text` (linear time); the empty pattern occurs everywhere.
bool is_substring(std::string_view pattern, std::string_view text);

struct pad_options {
    char fill = ' ';
};
// `s` filled to `n` bytes on the left (right); `s` itself when it is at least that long.
std::string pad_left(std::string_view s, int64_t n, pad_options options = {});
std::string pad_right(std::string_view s, int64_t n, pad_options options = {});

// Lines of words (split at spaces, input lines kept) of fewer than `len` bytes each; a word
// that is too long stands alone, uncut.
std::vector<std::string> line_break(std::string_view s, int64_t len);

struct word_wrap_options {
    bool trailing_nl = false;
    int64_t soft_limit = 80;
    int64_t hard_limit = std::numeric_limits<int64_t>::max();
    std::string nl = "\n";
};
// The text re-broken at spaces and tabs into lines shorter than soft_limit, a word longer than
// hard_limit cut inside; line ends become `nl`. A text of at most one line comes back
// unchanged. Invalid_argument for a hard_limit below 1.
std::string word_wrap(std::string_view s, const word_wrap_options& options = {});

// How a place where every alternative is a number is written.
enum class int_sets { Exact, Bounds, Asterisk };
struct consolidate_options {
    Extended_string::int_sets int_sets = Extended_string::int_sets::Exact;
};
// One pattern describing every string: "a-b-[10-14]-c-d", "{x,y-[1-2]}", "[A,a]1". Fails with
// the integer parser's failure for a digit run too long for an int, and with Invalid_argument
// "List.reduce_exn" for no string in the Bounds style.
std::string consolidate_strings(const std::vector<std::string>& strings,
                                consolidate_options options = {});
// The first of the Exact, Bounds and Asterisk patterns that has at most `max_len` bytes, else
// the Asterisk pattern cut to `max_len` bytes ending in up to three dots.
std::string consolidate_strings_(int64_t max_len, const std::vector<std::string>& strings);

struct edit_distance_options {
    // A swap of two neighbouring bytes counts as one edit.
    bool transpose = false;
};
// The number of byte insertions, deletions and substitutions between `a` and `b`.
int64_t edit_distance(std::string_view a, std::string_view b, edit_distance_options options = {});

}  // namespace plinth_extended::Extended_string
