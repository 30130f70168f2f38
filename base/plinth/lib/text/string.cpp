/*
 * Byte-string operations that read through views and return new strings, apart from the few that
 * modify a string passed by reference. Positions and lengths are signed, so they are checked
 * before they are cast to unsigned sizes, and a bad range raises Invalid_argument. Searches are
 * layered: the whole-string forms call the `_from` forms, and the `_exn` forms unwrap the optional
 * result or raise Not_found. The two-way splits follow the same pattern, while the `chop_..._exn`
 * forms raise Invalid_argument with both strings quoted.
 */
#include "base/plinth/lib/text/string.hpp"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "base/sexp/core/conv.hpp"

namespace plinth::String {

namespace detail {

// Callers rely on this never returning: `chop_prefix_exn` and `chop_suffix_exn` end with it
// instead of a return.
void invalid_argument(std::string message) {
    throw parenlib::Invalid_argument(std::move(message));
}

}  // namespace detail

namespace {

using detail::at;
using detail::slen;
using detail::sub_unchecked;

// Whether [pos, pos + len) lies inside a string of length n.
bool range_ok(int64_t n, int64_t pos, int64_t len) {
    // Comparing with n - len avoids the overflow that pos + len could cause, and len >= 0 is
    // tested first so that the subtraction cannot overflow either. For n = 5, pos 5 with len 0 is
    // accepted, but pos 3 with len 3 fails because 3 > 2.
    return pos >= 0 && len >= 0 && pos <= n - len;
}

// Being noreturn lets the `_exn` functions end with this call without a return value.
[[noreturn]] void not_found() {
    throw parenlib::Not_found();
}

// Raises Invalid_argument "<name> expecting nonnegative argument" for n < 0.
void check_count(int64_t n, const char* name) {
    if (n < 0) {
        detail::invalid_argument(std::string(name) + " expecting nonnegative argument");
    }
}

// The byte-wise quoted form: a double quote, `escaped`, a double quote.
std::string quoted(std::string_view s) {
    return "\"" + escaped(s) + "\"";
}

}  // namespace

Char::t get(std::string_view s, int64_t i) {
    if (i < 0 || i >= slen(s)) {
        detail::invalid_argument("index out of bounds");
    }
    return at(s, i);
}

void set(std::string& s, int64_t i, Char::t c) {
    if (i < 0 || i >= slen(s)) {
        detail::invalid_argument("index out of bounds");
    }
    s[static_cast<size_t>(i)] = c;
}

t create(int64_t n) {
    return make(n, '\0');
}

t make(int64_t n, Char::t c) {
    // Checked before the cast, which would turn a negative count into a huge size. `create` comes
    // through here too, so both report the same message.
    if (n < 0 || n > length_limit) {
        detail::invalid_argument("String.create");
    }
    return t(static_cast<size_t>(n), c);
}

t sub(std::string_view s, int64_t pos, int64_t len) {
    if (!range_ok(slen(s), pos, len)) {
        detail::invalid_argument("String.sub");
    }
    return sub_unchecked(s, pos, len);
}

void fill(std::string& s, int64_t pos, int64_t len, Char::t c) {
    if (!range_ok(slen(s), pos, len)) {
        detail::invalid_argument("String.fill");
    }
    std::fill_n(s.begin() + pos, len, c);
}

void blit(std::string_view src, int64_t src_pos, std::string& dst, int64_t dst_pos, int64_t len) {
    // Both ranges are checked before any byte moves, so a failed call leaves `dst` unchanged.
    if (!range_ok(slen(src), src_pos, len) || !range_ok(slen(dst), dst_pos, len)) {
        detail::invalid_argument("String.blit");
    }
    // An empty view may have a null data pointer, which must not be passed to memmove.
    if (len > 0) {
        // `src` may be a view of `dst` itself, so the ranges can overlap. Copying 3 bytes of
        // "abcde" from 0 to 1 gives "aabce".
        std::memmove(dst.data() + dst_pos, src.data() + src_pos, static_cast<size_t>(len));
    }
}

// Works in two passes: the first counts the output bytes, the second writes them. The cases of
// both switches must stay in step, or the reserved size no longer fits the output. A single quote
// has no case here, unlike in `Char::escaped`.
t escaped(std::string_view s) {
    size_t n = 0;
    for (char c : s) {
        switch (c) {
        case '"':
        case '\\':
        case '\n':
        case '\t':
        case '\r':
        case '\b':
            n += 2;
            break;
        default:
            n += Char::detail::is_printable_in_locale(c) ? 1 : 4;
        }
    }
    // Each escape is longer than the byte it replaces, so an equal count means that nothing needs
    // escaping. For the three bytes a"b the count is 4, and the second pass runs.
    if (n == s.size()) {
        return t(s);
    }
    t r;
    r.reserve(n);
    for (char c : s) {
        switch (c) {
        case '"':
            r += "\\\"";
            break;
        case '\\':
            r += "\\\\";
            break;
        case '\n':
            r += "\\n";
            break;
        case '\t':
            r += "\\t";
            break;
        case '\r':
            r += "\\r";
            break;
        case '\b':
            r += "\\b";
            break;
        default:
            if (Char::detail::is_printable_in_locale(c)) {
                r += c;
            } else {
                // The code is written in decimal with three digits, so a following digit in the
                // text cannot be taken as part of it.
                const int64_t k = Char::to_int(c);
                r += '\\';
                r += static_cast<char>('0' + k / 100);
                r += static_cast<char>('0' + k / 10 % 10);
                r += static_cast<char>('0' + k % 10);
            }
        }
    }
    return r;
}

t uppercase(std::string_view s) {
    return map(s, Char::uppercase);
}
t lowercase(std::string_view s) {
    return map(s, Char::lowercase);
}

t capitalize(std::string_view s) {
    t r(s);
    if (!r.empty()) {
        r[0] = Char::uppercase(r[0]);
    }
    return r;
}

t uncapitalize(std::string_view s) {
    t r(s);
    if (!r.empty()) {
        r[0] = Char::lowercase(r[0]);
    }
    return r;
}

t of_char_list(const std::vector<Char::t>& cs) {
    return t(cs.begin(), cs.end());
}

t concat(const std::vector<t>& xs, concat_options options) {
    // Must precede the size computation, where size() - 1 would wrap around for an empty list.
    if (xs.empty()) {
        return t();
    }
    // The exact final length, so the appends need no reallocation: "a" and "bc" with separator ",
    // " give 2 * 1 + 1 + 2 = 5.
    size_t n = options.sep.size() * (xs.size() - 1);
    for (const t& x : xs) {
        n += x.size();
    }
    t r;
    r.reserve(n);
    r += xs[0];
    for (size_t i = 1; i < xs.size(); ++i) {
        r += options.sep;
        r += xs[i];
    }
    return r;
}

std::vector<Char::t> to_list(std::string_view s) {
    return {s.begin(), s.end()};
}
std::vector<Char::t> to_list_rev(std::string_view s) {
    return {s.rbegin(), s.rend()};
}

parenlib::Sexp::t sexp_of_t(std::string_view s) {
    return parenlib::Conv::sexp_of_string(s);
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::string_of_sexp(s);
}

void pp(std::ostream& out, std::string_view s) {
    out << s;
}

bool mem(std::string_view s, Char::t c) {
    return s.find(c) != std::string_view::npos;
}

int64_t compare(std::string_view a, std::string_view b) {
    // Bytes compare as unsigned values, so byte 200 sorts after 'a'. Only the sign of the result
    // is specified, hence the reduction to -1, 0 or 1.
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int64_t hash(std::string_view s) {
    uint64_t h = 0;
    for (char c : s) {
        // The cast makes bytes above 127 count as 128..255 whether or not `char` is signed, and
        // unsigned arithmetic may wrap without harm. "ab" gives 97 * 19 + 98 = 1941.
        h = h * 19 + static_cast<unsigned char>(c);
    }
    // Keeps the low 30 bits, so the result is never negative. The empty string hashes to 0.
    return static_cast<int64_t>(h & 0x3FFFFFFF);
}

bool contains(std::string_view s, Char::t c, range_options options) {
    const auto [pos, len] =
        Ordered_collection_common::get_pos_len_exn(slen(s), {options.pos, options.len});
    // The window is a view, so the search copies nothing.
    return s.substr(static_cast<size_t>(pos), static_cast<size_t>(len)).find(c) !=
           std::string_view::npos;
}

std::optional<int64_t> index(std::string_view s, Char::t c) {
    return index_from(s, 0, c);
}

std::optional<int64_t> rindex(std::string_view s, Char::t c) {
    return rindex_from(s, slen(s) - 1, c);
}

std::optional<int64_t> index_from(std::string_view s, int64_t p, Char::t c) {
    // A start equal to the length is allowed and finds nothing, which is what lets `index` work on
    // an empty string.
    if (p < 0 || p > slen(s)) {
        detail::invalid_argument("String.index_from");
    }
    const size_t r = s.find(c, static_cast<size_t>(p));
    if (r == std::string_view::npos) {
        return std::nullopt;
    }
    return static_cast<int64_t>(r);
}

std::optional<int64_t> rindex_from(std::string_view s, int64_t p, Char::t c) {
    // -1 is allowed because `rindex` passes slen - 1, which is -1 for an empty string. The loop
    // then does not run and the result is empty.
    if (p < -1 || p >= slen(s)) {
        detail::invalid_argument("String.rindex_from");
    }
    for (int64_t i = p; i >= 0; --i) {
        if (at(s, i) == c) {
            return i;
        }
    }
    return std::nullopt;
}

int64_t index_exn(std::string_view s, Char::t c) {
    if (auto r = index(s, c)) {
        return *r;
    }
    not_found();
}

int64_t rindex_exn(std::string_view s, Char::t c) {
    if (auto r = rindex(s, c)) {
        return *r;
    }
    not_found();
}

int64_t index_from_exn(std::string_view s, int64_t p, Char::t c) {
    if (auto r = index_from(s, p, c)) {
        return *r;
    }
    not_found();
}

int64_t rindex_from_exn(std::string_view s, int64_t p, Char::t c) {
    if (auto r = rindex_from(s, p, c)) {
        return *r;
    }
    not_found();
}

t slice(std::string_view s, int64_t start, int64_t stop) {
    return Ordered_collection_common::slice(slen, sub, s, start, stop);
}

Char::t nget(std::string_view s, int64_t i) {
    // A negative index counts from the end, so -1 is the last byte. For length 5, -6 becomes -1,
    // which `get` rejects.
    return get(s, i < 0 ? slen(s) + i : i);
}

void nset(std::string& s, int64_t i, Char::t c) {
    set(s, i < 0 ? slen(s) + i : i, c);
}

namespace {

// Requires p to be the index of a byte in `s`; that byte is left out of both halves. For "a=b" and
// p = 1 the second half starts at 2 with length 3 - 1 - 1 = 1. A separator at the end gives an
// empty second half.
std::pair<t, t> split_at(std::string_view s, int64_t p) {
    return {sub_unchecked(s, 0, p), sub_unchecked(s, p + 1, slen(s) - p - 1)};
}

// Gives one piece more than there are separators, keeping empty ones: "a,,b" splits on ',' into
// "a", "" and "b", and an empty string gives one empty piece.
template <typename IsSep>
std::vector<t> split_gen(std::string_view s, IsSep is_sep) {
    std::vector<t> pieces;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (is_sep(s[i])) {
            pieces.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    // After a trailing separator `start` equals the size, which substr accepts, giving an empty
    // last piece.
    pieces.emplace_back(s.substr(start));
    return pieces;
}

}  // namespace

std::optional<std::pair<t, t>> lsplit2(std::string_view s, Char::t on) {
    const size_t p = s.find(on);
    if (p == std::string_view::npos) {
        return std::nullopt;
    }
    return split_at(s, static_cast<int64_t>(p));
}

std::optional<std::pair<t, t>> rsplit2(std::string_view s, Char::t on) {
    // Searches from the end, so "a.b.c" splits into "a.b" and "c", where `lsplit2` gives "a" and
    // "b.c".
    const size_t p = s.rfind(on);
    if (p == std::string_view::npos) {
        return std::nullopt;
    }
    return split_at(s, static_cast<int64_t>(p));
}

std::pair<t, t> lsplit2_exn(std::string_view s, Char::t on) {
    if (auto r = lsplit2(s, on)) {
        // Moves the two strings out of the optional instead of copying them.
        return *std::move(r);
    }
    not_found();
}

std::pair<t, t> rsplit2_exn(std::string_view s, Char::t on) {
    if (auto r = rsplit2(s, on)) {
        return *std::move(r);
    }
    not_found();
}

std::vector<t> split(std::string_view s, Char::t on) {
    return split_gen(s, [on](char c) { return c == on; });
}

std::vector<t> split_on_chars(std::string_view s, const std::vector<Char::t>& on) {
    // Tests each byte against the whole list. With an empty list nothing separates, and the result
    // is the input as one piece.
    return split_gen(s, [&on](char c) { return std::find(on.begin(), on.end(), c) != on.end(); });
}

bool is_prefix(std::string_view s, std::string_view prefix) {
    return s.starts_with(prefix);
}
bool is_suffix(std::string_view s, std::string_view suffix) {
    return s.ends_with(suffix);
}

t prefix(std::string_view s, int64_t n) {
    // Must come first: a negative count would pass the length test below and reach
    // `sub_unchecked`. A count beyond the length is no error and gives the whole string.
    check_count(n, "prefix");
    return n > slen(s) ? t(s) : sub_unchecked(s, 0, n);
}

t suffix(std::string_view s, int64_t n) {
    check_count(n, "suffix");
    return n > slen(s) ? t(s) : sub_unchecked(s, slen(s) - n, n);
}

t drop_prefix(std::string_view s, int64_t n) {
    check_count(n, "drop_prefix");
    // Dropping more than there is gives an empty string, the counterpart of `prefix` returning
    // everything.
    return n > slen(s) ? t() : sub_unchecked(s, n, slen(s) - n);
}

t drop_suffix(std::string_view s, int64_t n) {
    check_count(n, "drop_suffix");
    return n > slen(s) ? t() : sub_unchecked(s, 0, slen(s) - n);
}

// An empty optional means that the prefix did not match. When `s` equals the prefix, the result
// holds an empty string instead.
std::optional<t> chop_prefix(std::string_view s, std::string_view prefix) {
    if (!is_prefix(s, prefix)) {
        return std::nullopt;
    }
    return t(s.substr(prefix.size()));
}

std::optional<t> chop_suffix(std::string_view s, std::string_view suffix) {
    if (!is_suffix(s, suffix)) {
        return std::nullopt;
    }
    return t(s.substr(0, s.size() - suffix.size()));
}

t chop_prefix_exn(std::string_view s, std::string_view prefix) {
    if (auto r = chop_prefix(s, prefix)) {
        return *std::move(r);
    }
    // Quoting escapes both strings, so control bytes or quotes in them stay readable in the
    // message.
    detail::invalid_argument("Plinth_string.chop_prefix_exn " + quoted(s) + " " + quoted(prefix));
}

t chop_suffix_exn(std::string_view s, std::string_view suffix) {
    if (auto r = chop_suffix(s, suffix)) {
        return *std::move(r);
    }
    detail::invalid_argument("Plinth_string.chop_suffix_exn " + quoted(s) + " " + quoted(suffix));
}

t lstrip(std::string_view s) {
    return lstrip(s, Char::is_whitespace);
}
t rstrip(std::string_view s) {
    return rstrip(s, Char::is_whitespace);
}
t strip(std::string_view s) {
    return strip(s, Char::is_whitespace);
}

t tr(Char::t target, Char::t replacement, std::string_view s) {
    t r(s);
    tr_inplace(target, replacement, r);
    return r;
}

void tr_inplace(Char::t target, Char::t replacement, std::string& s) {
    std::replace(s.begin(), s.end(), target, replacement);
}

}  // namespace plinth::String
