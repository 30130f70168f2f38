/*
 * Escapes and unescapes strings with a chosen escape byte, and searches, splits and classifies
 * text in which such escapes occur. A map of byte pairs is first checked and turned into a
 * 256-entry table; the function handed back keeps its own copy of that table, so the map is no
 * longer needed. The searching half uses no table: it labels a position as escaping, escaped or
 * literal by the run of escape bytes before it, then carries that label forward byte by byte.
 * Searches and splits match literal bytes only, and the pieces they return still contain their
 * escapes.
 */
#include "base/plinth/lib/text/string_escaping.hpp"

#include <algorithm>
#include <array>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::String::Escaping {

namespace {

namespace Sexp = parenlib::Sexp;
using table = std::array<int16_t, 256>;

// Selects which half of each pair indexes the table: `from` when escaping, `to` when unescaping.
enum class direction { Escape, Unescape };
// Escaping is an escape byte that is not itself escaped, even as the last byte; Escaped is the
// byte right after one; Literal is the rest. An escape byte is therefore never Literal.
enum class status { Escaping, Escaped, Literal };

// A plain char may be negative, so casting it straight to size_t could index far outside the
// 256-entry tables. Table lookups go through here.
size_t code(char c) {
    return static_cast<size_t>(Char::to_int(c));
}

// The pair that collided with an earlier one, plus the whole normalised map, including an escape
// pair the caller did not supply.
struct conflict {
    Char::t from;
    Char::t to;
    escapeworthy_map map;
};

Sexp::t sexp_of_conflict(const conflict& c) {
    std::vector<Sexp::t> pairs;
    pairs.reserve(c.map.size());
    for (const auto& [from, to] : c.map) {
        pairs.push_back(Sexp::list({Char::sexp_of_t(from), Char::sexp_of_t(to)}));
    }
    return Sexp::list({Char::sexp_of_t(c.from), Char::sexp_of_t(c.to), Sexp::list(pairs)});
}

// The translation table of the normalised map, or the not-one-to-one error.
Or_error::t<table> build_and_validate_escapeworthy_map(const escapeworthy_map& map,
                                                       Char::t escape_char, direction dir) {
    escapeworthy_map normalised;
    // The escape byte needs an entry of its own, otherwise one occurring in the input would be
    // copied bare and read back as the start of an escape. A caller's pair for it takes
    // precedence. Without one, the added identity pair also makes a map such as a -> escape byte
    // fail as not one-to-one.
    const bool has_own_pair =
        std::any_of(map.begin(), map.end(), [&](const auto& p) { return p.first == escape_char; });
    if (!has_own_pair) {
        normalised.emplace_back(escape_char, escape_char);
    }
    normalised.insert(normalised.end(), map.begin(), map.end());
    table t;
    // -1 marks a byte without a mapping. It lies outside the byte values, so byte 0 stays usable
    // as a target; this is why entries are wider than a char.
    t.fill(-1);
    std::array<bool, 256> used{};
    for (const auto& [from, to] : normalised) {
        const char key = dir == direction::Escape ? from : to;
        const char target = dir == direction::Escape ? to : from;
        // Both sides must be unique: a repeated key shows in `t`, a repeated target in `used`.
        // With a->x and b->x, escaping stops at the used target x and unescaping at the repeated
        // key x, so both directions refuse the same maps. A pair listed twice is refused too.
        if (t[code(key)] != -1 || used[code(target)]) {
            return Or_error::error("escapeworthy_map not one-to-one",
                                   conflict{from, to, normalised}, sexp_of_conflict);
        }
        t[code(key)] = static_cast<int16_t>(Char::to_int(target));
        used[code(target)] = true;
    }
    return Result::Ok(t);
}

std::string escape_with(const table& t, char escape_char, std::string_view s) {
    // Each mapped byte grows by one, so counting them first gives the exact result size. With
    // escape byte _ and a->b, "a_c" has k = 2 and becomes the 5 bytes "_b__c".
    size_t k = 0;
    for (char c : s) {
        k += t[code(c)] != -1 ? 1 : 0;
    }
    if (k == 0) {
        return std::string(s);
    }
    std::string r;
    r.reserve(s.size() + k);
    for (char c : s) {
        if (t[code(c)] != -1) {
            r += escape_char;
            r += static_cast<char>(t[code(c)]);
        } else {
            r += c;
        }
    }
    return r;
}

std::string unescape_with(const table& t, char escape_char, std::string_view s) {
    if (s.find(escape_char) == std::string_view::npos) {
        return std::string(s);
    }
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != escape_char) {
            r += s[i];
        } else if (i + 1 < s.size()) {
            // Advancing `i` here consumes the escaped byte, so the second half of a doubled escape
            // byte does not start another escape. A byte without an entry stands for itself. An
            // escape byte at the very end has nothing to escape and is dropped: "ab_" gives "ab".
            const char next = s[++i];
            r += t[code(next)] != -1 ? static_cast<char>(t[code(next)]) : next;
        }
    }
    return r;
}

template <typename Make>
Or_error::t<function> make_function(const escapeworthy_map& map, char escape_char, direction dir,
                                    Make make) {
    // A rejected map is reported here, before any function exists, so the function itself needs no
    // error path.
    auto t = build_and_validate_escapeworthy_map(map, escape_char, dir);
    if (t.is_error()) {
        return Result::Error(std::move(t).error_value());
    }
    return Result::Ok(make(std::move(t).ok_value()));
}

Or_error::t<function> escape_function(const escapeworthy_map& map, char escape_char) {
    return make_function(map, escape_char, direction::Escape, [escape_char](table t) {
        return function(
            [t, escape_char](std::string_view s) { return escape_with(t, escape_char, s); });
    });
}

Or_error::t<function> unescape_function(const escapeworthy_map& map, char escape_char) {
    return make_function(map, escape_char, direction::Unescape, [escape_char](table t) {
        return function(
            [t, escape_char](std::string_view s) { return unescape_with(t, escape_char, s); });
    });
}

// No position passes for an empty string, neither 0 nor -1.
void check_bound(std::string_view s, int64_t pos, const char* name) {
    if (pos < 0 || pos >= static_cast<int64_t>(s.size())) {
        throw parenlib::Invalid_argument(std::string(name) + ": out of bounds");
    }
}

// Length of the unbroken run of escape bytes ending just before `pos`; the byte at `pos` is not
// looked at. `pos` must already be within the string.
int64_t preceding_escape_chars(std::string_view s, char escape_char, int64_t pos) {
    int64_t n = 0;
    while (pos - n - 1 >= 0 && s[static_cast<size_t>(pos - n - 1)] == escape_char) {
        ++n;
    }
    return n;
}

status escape_status(std::string_view s, char escape_char, int64_t pos) {
    // Escape bytes pair off from the start of their run, so an odd run leaves one that escapes
    // `pos`. In "a__b" with escape byte _, position 1 is Escaping, 2 has a run of 1 and is
    // Escaped, and 3 has a run of 2 and is Literal.
    if (preceding_escape_chars(s, escape_char, pos) % 2 == 1) {
        return status::Escaped;
    }
    return s[static_cast<size_t>(pos)] == escape_char ? status::Escaping : status::Literal;
}

// The status of the position after one of status `previous` whose byte is `c`.
status update_escape_status(status previous, char escape_char, char c) {
    // Only Escaping affects the next byte. After Escaped the byte is judged afresh, even if the
    // escaped byte was an escape byte.
    if (previous == status::Escaping) {
        return status::Escaped;
    }
    return c == escape_char ? status::Escaping : status::Literal;
}

// `pos` is where the search began, not where it gave up.
[[noreturn]] void not_found(const char* message, std::string_view s, char escape_char, int64_t pos,
                            char c) {
    struct context {
        std::string s;
        char escape_char;
        int64_t pos;
        char c;
    };
    Error::failwiths(message, context{std::string(s), escape_char, pos, c}, [](const context& x) {
        return Sexp::list({Sexp::atom(x.s),
                           Sexp::list({Sexp::atom("escape_char"), Char::sexp_of_t(x.escape_char)}),
                           Sexp::list({Sexp::atom("pos"), Sexp::atom(std::to_string(x.pos))}),
                           Char::sexp_of_t(x.c)});
    });
}

// Yields one piece more than there are literal delimiters, so an empty string gives one empty
// piece. With escape byte _ and delimiter comma, "a,b_,c" gives "a" and "b_,c". A delimiter equal
// to the escape byte never splits.
template <typename IsDelimiter>
std::vector<std::string> split_gen(std::string_view s, char escape_char, IsDelimiter is_delim) {
    std::vector<std::string> pieces;
    size_t start = 0;
    status st = status::Literal;
    for (size_t i = 0; i < s.size(); ++i) {
        st = update_escape_status(st, escape_char, s[i]);
        if (st == status::Literal && is_delim(s[i])) {
            pieces.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    // After a trailing delimiter `start` equals the size, which substr accepts, giving an empty
    // last piece.
    pieces.emplace_back(s.substr(start));
    return pieces;
}

// The byte at `pos` goes to neither half. `pos` must be a valid index, so that `p + 1` is at most
// the size.
std::pair<std::string, std::string> split_at(std::string_view s, int64_t pos) {
    const size_t p = static_cast<size_t>(pos);
    return {std::string(s.substr(0, p)), std::string(s.substr(p + 1))};
}

}  // namespace

Or_error::t<function> escape_gen(const escapeworthy_map& map, Char::t escape_char) {
    return escape_function(map, escape_char);
}

function escape_gen_exn(const escapeworthy_map& map, Char::t escape_char) {
    return Or_error::ok_exn(escape_function(map, escape_char));
}

function escape(const std::vector<Char::t>& escapeworthy, Char::t escape_char) {
    escapeworthy_map map;
    for (char c : escapeworthy) {
        const bool seen =
            std::any_of(map.begin(), map.end(), [c](const auto& p) { return p.first == c; });
        // Repeats would fail the one-to-one check, and the escape byte gets its pair during
        // normalisation. What remains are distinct identity pairs, which cannot collide, so the
        // raising variant below does not raise for them.
        if (c != escape_char && !seen) {
            map.emplace_back(c, c);
        }
    }
    return escape_gen_exn(map, escape_char);
}

Or_error::t<function> unescape_gen(const escapeworthy_map& map, Char::t escape_char) {
    return unescape_function(map, escape_char);
}

function unescape_gen_exn(const escapeworthy_map& map, Char::t escape_char) {
    return Or_error::ok_exn(unescape_function(map, escape_char));
}

function unescape(Char::t escape_char) {
    // With no pairs the table maps just the escape byte to itself, and other escaped bytes fall
    // back to themselves: "_a__" gives "a_".
    return unescape_gen_exn({}, escape_char);
}

bool is_char_escaping(std::string_view s, Char::t escape_char, int64_t pos) {
    check_bound(s, pos, "is_char_escaping");
    return escape_status(s, escape_char, pos) == status::Escaping;
}

bool is_char_escaped(std::string_view s, Char::t escape_char, int64_t pos) {
    check_bound(s, pos, "is_char_escaped");
    return escape_status(s, escape_char, pos) == status::Escaped;
}

bool is_char_literal(std::string_view s, Char::t escape_char, int64_t pos) {
    check_bound(s, pos, "is_char_literal");
    return escape_status(s, escape_char, pos) == status::Literal;
}

std::optional<int64_t> index_from(std::string_view s, Char::t escape_char, int64_t pos, Char::t c) {
    check_bound(s, pos, "index_from");
    // The starting status depends on the bytes before `pos`, so a search may begin in the middle
    // of an escape. In "_a a" with escape byte _, searching for a from 1 skips the escaped one and
    // returns 3. Searching for the escape byte itself finds nothing.
    status st = escape_status(s, escape_char, pos);
    for (int64_t i = pos;;) {
        if (st == status::Literal && s[static_cast<size_t>(i)] == c) {
            return i;
        }
        if (++i >= static_cast<int64_t>(s.size())) {
            return std::nullopt;
        }
        st = update_escape_status(st, escape_char, s[static_cast<size_t>(i)]);
    }
}

int64_t index_from_exn(std::string_view s, Char::t escape_char, int64_t pos, Char::t c) {
    if (auto r = index_from(s, escape_char, pos, c)) {
        return *r;
    }
    not_found("index_from_exn: not found", s, escape_char, pos, c);
}

std::optional<int64_t> rindex_from(std::string_view s, Char::t escape_char, int64_t pos,
                                   Char::t c) {
    check_bound(s, pos, "rindex_from");
    // The loop below tests only the parity of the run, which an Escaping byte also passes, so
    // without this exit it could return an escape byte as a literal match.
    if (c == escape_char) {
        return std::nullopt;
    }
    for (int64_t i = pos; i >= 0;) {
        const int64_t n = preceding_escape_chars(s, escape_char, i);
        if (n % 2 == 0 && s[static_cast<size_t>(i)] == c) {
            return i;
        }
        // Steps over the byte and the whole run before it. Those are escape bytes and cannot equal
        // `c`, and each run is counted just once. In "a_a" from 2, n is 1, so the next `i` is 0,
        // which matches.
        i -= n + 1;
    }
    return std::nullopt;
}

int64_t rindex_from_exn(std::string_view s, Char::t escape_char, int64_t pos, Char::t c) {
    if (auto r = rindex_from(s, escape_char, pos, c)) {
        return *r;
    }
    not_found("rindex_from_exn: not found", s, escape_char, pos, c);
}

// The whole-string searches start at a bound of the string, so the empty string fails their
// bounds check.
std::optional<int64_t> index(std::string_view s, Char::t escape_char, Char::t c) {
    return index_from(s, escape_char, 0, c);
}

int64_t index_exn(std::string_view s, Char::t escape_char, Char::t c) {
    if (auto r = index(s, escape_char, c)) {
        return *r;
    }
    // Reports the same message and start position as `index_from_exn` called with 0.
    not_found("index_from_exn: not found", s, escape_char, 0, c);
}

std::optional<int64_t> rindex(std::string_view s, Char::t escape_char, Char::t c) {
    return rindex_from(s, escape_char, static_cast<int64_t>(s.size()) - 1, c);
}

int64_t rindex_exn(std::string_view s, Char::t escape_char, Char::t c) {
    if (auto r = rindex(s, escape_char, c)) {
        return *r;
    }
    // An empty string has already failed the bounds check in `rindex`, so the position reported
    // here is at least 0.
    not_found("rindex_from_exn: not found", s, escape_char, static_cast<int64_t>(s.size()) - 1, c);
}

std::vector<std::string> split(std::string_view s, Char::t on, Char::t escape_char) {
    return split_gen(s, escape_char, [on](char c) { return c == on; });
}

std::vector<std::string> split_on_chars(std::string_view s, const std::vector<Char::t>& on,
                                        Char::t escape_char) {
    return split_gen(s, escape_char,
                     [&on](char c) { return std::find(on.begin(), on.end(), c) != on.end(); });
}

// None means no literal `on` in a non-empty string; an empty one raises Invalid_argument from the
// search, whereas `split` accepts it.
std::optional<std::pair<std::string, std::string>> lsplit2(std::string_view s, Char::t on,
                                                           Char::t escape_char) {
    if (auto p = index(s, escape_char, on)) {
        return split_at(s, *p);
    }
    return std::nullopt;
}

// Cuts at the last literal `on`: with escape byte _, "a,b,c_,d" on comma gives "a,b" and "c_,d".
std::optional<std::pair<std::string, std::string>> rsplit2(std::string_view s, Char::t on,
                                                           Char::t escape_char) {
    if (auto p = rindex(s, escape_char, on)) {
        return split_at(s, *p);
    }
    return std::nullopt;
}

std::pair<std::string, std::string> lsplit2_exn(std::string_view s, Char::t on,
                                                Char::t escape_char) {
    return split_at(s, index_exn(s, escape_char, on));
}

std::pair<std::string, std::string> rsplit2_exn(std::string_view s, Char::t on,
                                                Char::t escape_char) {
    return split_at(s, rindex_exn(s, escape_char, on));
}

}  // namespace plinth::String::Escaping
