#pragma once

// Reversible escaping of chosen bytes with one escape byte, and searching and splitting that
// see through escapes (`String.Escaping`).
//
// A map of (from, to) pairs says that `from` is written as the escape byte followed by `to`;
// unless the map gives the escape byte a pair of its own, (escape, escape) is put in front, so
// the escape byte is escaped by doubling it. A map must be one-to-one both ways.
//
// A position is `Escaped` when an odd number of escape bytes stands right before it;
// otherwise `Escaping` when it holds the escape byte and `Literal` when not. Searches and
// splits match `Literal` positions only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/text/char.hpp"

namespace plinth::String::Escaping {

using function = std::function<std::string(std::string_view)>;
using escapeworthy_map = std::vector<std::pair<Char::t, Char::t>>;

// The escaping function, or the error "escapeworthy_map not one-to-one" with the context
// (from to normalised-map) of the first pair that repeats a from or a to byte. The function
// returns its argument unchanged when no byte needs escaping.
Or_error::t<function> escape_gen(const escapeworthy_map& map, Char::t escape_char);
// As above; the error is raised as `Info::Exn`.
function escape_gen_exn(const escapeworthy_map& map, Char::t escape_char);
// Escapes each listed byte as itself; never fails.
function escape(const std::vector<Char::t>& escapeworthy, Char::t escape_char);
// The unescaping function for `map`: the escape byte and a following byte become the byte
// the map sends back (or that byte itself); a lone trailing escape byte is dropped.
Or_error::t<function> unescape_gen(const escapeworthy_map& map, Char::t escape_char);
function unescape_gen_exn(const escapeworthy_map& map, Char::t escape_char);
// Unescaping for the empty map.
function unescape(Char::t escape_char);

// The status of position `pos`; outside 0..length-1 raises Invalid_argument
// "<operation>: out of bounds".
bool is_char_escaping(std::string_view s, Char::t escape_char, int64_t pos);
bool is_char_escaped(std::string_view s, Char::t escape_char, int64_t pos);
bool is_char_literal(std::string_view s, Char::t escape_char, int64_t pos);

// The first `Literal` position at or after `pos` holding `c`; `pos` outside 0..length-1
// raises Invalid_argument "index_from: out of bounds". Searching for the escape byte finds
// nothing.
std::optional<int64_t> index_from(std::string_view s, Char::t escape_char, int64_t pos, Char::t c);
// As above; nothing found raises `Info::Exn` "index_from_exn: not found" with the context
// (s (escape_char e) (pos p) c).
int64_t index_from_exn(std::string_view s, Char::t escape_char, int64_t pos, Char::t c);
// The last `Literal` position at or before `pos` holding `c`; "rindex_from: out of bounds"
// and "rindex_from_exn: not found" as above.
std::optional<int64_t> rindex_from(std::string_view s, Char::t escape_char, int64_t pos, Char::t c);
int64_t rindex_from_exn(std::string_view s, Char::t escape_char, int64_t pos, Char::t c);
// From the first (last) position; on the empty string the bounds check of `index_from`
// (`rindex_from`) raises.
std::optional<int64_t> index(std::string_view s, Char::t escape_char, Char::t c);
int64_t index_exn(std::string_view s, Char::t escape_char, Char::t c);
std::optional<int64_t> rindex(std::string_view s, Char::t escape_char, Char::t c);
int64_t rindex_exn(std::string_view s, Char::t escape_char, Char::t c);

// The pieces between `Literal` occurrences of `on`; escapes stay in the pieces.
std::vector<std::string> split(std::string_view s, Char::t on, Char::t escape_char);
std::vector<std::string> split_on_chars(std::string_view s, const std::vector<Char::t>& on,
                                        Char::t escape_char);
// Around the first (last) `Literal` `on`; on the empty string and, for the `_exn` forms, when
// nothing matches, they raise as `index_exn` and `rindex_exn` do.
std::optional<std::pair<std::string, std::string>> lsplit2(std::string_view s, Char::t on,
                                                           Char::t escape_char);
std::optional<std::pair<std::string, std::string>> rsplit2(std::string_view s, Char::t on,
                                                           Char::t escape_char);
std::pair<std::string, std::string> lsplit2_exn(std::string_view s, Char::t on,
                                                Char::t escape_char);
std::pair<std::string, std::string> rsplit2_exn(std::string_view s, Char::t on,
                                                Char::t escape_char);

}  // namespace plinth::String::Escaping
