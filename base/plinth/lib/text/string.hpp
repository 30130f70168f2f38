#pragma once

// Byte strings: no encoding assumed, byte 0 is ordinary. Ordered byte-wise as unsigned
// values with a proper prefix first (the builtin operators of std::string give the same
// order, so they serve as the comparison operators), hashed by a 30-bit polynomial.
//
// Read-only operations take `std::string_view`; `set`, `fill`, `blit`, `nset` and
// `tr_inplace` change the `std::string` they are given. Where an operation returns its
// argument unchanged, an equal string is returned. Positions count bytes from 0; `int64_t`
// is the native integer.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/core/replace_polymorphic_compare.hpp"
#include "base/plinth/lib/lists/ordered_collection_common.hpp"
#include "base/plinth/lib/text/char.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::String {

using t = std::string;

// The largest length a string can have: 2^57 - 9.
inline constexpr int64_t length_limit = 144115188075855863;

// ---- representation (basic operations) ----

inline int64_t length(std::string_view s) {
    return static_cast<int64_t>(s.size());
}
inline bool is_empty(std::string_view s) {
    return s.empty();
}
// The byte at `i`; outside 0..length-1 raises Invalid_argument "index out of bounds".
Char::t get(std::string_view s, int64_t i);
// Stores `c` at `i` in place; same check as `get`.
void set(std::string& s, int64_t i, Char::t c);
// A string of `n` bytes (zero bytes here); a negative `n` or one above `length_limit` raises
// Invalid_argument "String.create". `make` fills it with `c`.
t create(int64_t n);
t make(int64_t n, Char::t c);
inline t copy(std::string_view s) {
    return t(s);
}
// The `len` bytes at `pos`; a range outside `s` raises Invalid_argument "String.sub".
t sub(std::string_view s, int64_t pos, int64_t len);
// Sets `len` bytes at `pos` to `c`; a range outside `s` raises Invalid_argument "String.fill".
void fill(std::string& s, int64_t pos, int64_t len, Char::t c);
// Copies `len` bytes of `src` at `src_pos` into `dst` at `dst_pos` (overlap allowed); a bad
// range raises Invalid_argument "String.blit" before anything is written.
void blit(std::string_view src, int64_t src_pos, std::string& dst, int64_t dst_pos, int64_t len);
// The quoted-literal escape: \" \\ \n \t \r \b, a printable byte itself, else \ and three
// decimal digits. The apostrophe is not escaped.
t escaped(std::string_view s);
// Every byte mapped by the character case mappings (ISO 8859-1 letters included).
t uppercase(std::string_view s);
t lowercase(std::string_view s);
// The first byte mapped by the character case mappings.
t capitalize(std::string_view s);
t uncapitalize(std::string_view s);

// ---- construction ----

// Byte i is f(i), f called for i = 0 .. n-1 in order; n < 0 raises Invalid_argument
// "String.init <n>".
template <typename F>
t init(int64_t n, F f);
inline t of_char(Char::t c) {
    return t(1, c);
}
t of_char_list(const std::vector<Char::t>& cs);

struct concat_options {
    std::string_view sep = {};
};
// The elements in order with `sep` between neighbours.
t concat(const std::vector<t>& xs, concat_options options = {});
inline t concat_array(const std::vector<t>& xs, concat_options options = {}) {
    return concat(xs, options);
}
// `f` applied to every byte, first to last, then `concat` of the results.
template <typename F>
t concat_map(std::string_view s, concat_options options, F f);
template <typename F>
t concat_map(std::string_view s, F f) {
    return concat_map(s, concat_options{}, std::move(f));
}
inline t of_string(std::string_view s) {
    return t(s);
}
inline t to_string(std::string_view s) {
    return t(s);
}

// ---- conversions ----

std::vector<Char::t> to_list(std::string_view s);
std::vector<Char::t> to_list_rev(std::string_view s);
inline std::vector<Char::t> to_array(std::string_view s) {
    return to_list(s);
}
// The atom holding the string.
parenlib::Sexp::t sexp_of_t(std::string_view s);
// An atom's text; a list raises Of_sexp_error "string_of_sexp: atom needed".
t t_of_sexp(const parenlib::Sexp::t& s);
// The nine binary converters: the length, then the bytes.
using Bin_io = wirepack::Binable::S<t>;
// Writes the bytes unchanged (no quotes, no escapes).
void pp(std::ostream& out, std::string_view s);

// ---- container queries ----

template <typename F>
void iter(std::string_view s, F f) {
    for (char c : s) {
        f(c);
    }
}
// Whether some byte equals `c`, scanning from the first.
bool mem(std::string_view s, Char::t c);
// Whether `equal(c, b)` holds for some byte b, scanning from the first.
template <typename Eq>
bool mem(std::string_view s, Char::t c, Eq equal);
// The number of bytes satisfying `f`, called first to last.
template <typename F>
int64_t count(std::string_view s, F f);

// ---- comparison and hashing ----

// -1, 0 or 1, bytes compared unsigned, a proper prefix first.
int64_t compare(std::string_view a, std::string_view b);
inline bool equal(std::string_view a, std::string_view b) {
    return a == b;
}
// The operators `>=`, `<=`, `=`, `>`, `<`, `<>`: the built-in ones, which compare bytes unsigned.
inline bool ge(std::string_view a, std::string_view b) {
    return a >= b;
}
inline bool le(std::string_view a, std::string_view b) {
    return a <= b;
}
inline bool eq(std::string_view a, std::string_view b) {
    return a == b;
}
inline bool gt(std::string_view a, std::string_view b) {
    return a > b;
}
inline bool lt(std::string_view a, std::string_view b) {
    return a < b;
}
inline bool ne(std::string_view a, std::string_view b) {
    return a != b;
}
inline int64_t ascending(std::string_view a, std::string_view b) {
    return compare(a, b);
}
inline int64_t descending(std::string_view a, std::string_view b) {
    return compare(b, a);
}
// `a` when a < b, otherwise `b` (so `b` for equal strings).
inline const t& min(const t& a, const t& b) {
    return a < b ? a : b;
}
// `a` when a > b, otherwise `b`.
inline const t& max(const t& a, const t& b) {
    return a > b ? a : b;
}
inline bool between(std::string_view s, std::string_view low, std::string_view high) {
    return low <= s && s <= high;
}
PLINTH_REPLACE_POLYMORPHIC_COMPARE(::plinth::String)
// h = h * 19 + byte over every byte, masked to 30 bits; 0 for the empty string.
int64_t hash(std::string_view s);

// The key description of maps, sets and hash tables.
struct description {
    using t = std::string;
    static int compare(const t& a, const t& b) { return static_cast<int>(String::compare(a, b)); }
    static int64_t hash(const t& s) { return String::hash(s); }
    static parenlib::Sexp::t sexp_of_t(const t& s) { return String::sexp_of_t(s); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return String::t_of_sexp(s); }
};
PLINTH_KEYED_BINABLE_CONTAINERS();

// ---- searching ----

struct range_options {
    std::optional<int64_t> pos = std::nullopt;
    std::optional<int64_t> len = std::nullopt;
};
// Whether `c` occurs among the `len` bytes at `pos` (defaults: 0 and the rest). A bad range
// raises Invalid_argument "Negative position: p < 0", "Start position after the end: p > L",
// "Negative length: l" or "pos + len past end: p + l > L".
bool contains(std::string_view s, Char::t c, range_options options = {});
std::optional<int64_t> index(std::string_view s, Char::t c);
std::optional<int64_t> rindex(std::string_view s, Char::t c);
// From `p` (0..length) upward; otherwise Invalid_argument "String.index_from".
std::optional<int64_t> index_from(std::string_view s, int64_t p, Char::t c);
// From `p` (-1..length-1) downward; otherwise Invalid_argument "String.rindex_from".
std::optional<int64_t> rindex_from(std::string_view s, int64_t p, Char::t c);
// As above; raise Not_found when absent.
int64_t index_exn(std::string_view s, Char::t c);
int64_t rindex_exn(std::string_view s, Char::t c);
int64_t index_from_exn(std::string_view s, int64_t p, Char::t c);
int64_t rindex_from_exn(std::string_view s, int64_t p, Char::t c);

struct find_options {
    std::optional<int64_t> pos = std::nullopt;
};
// The first position from `pos` (default 0) up where f(i, c) holds. `pos` = length gives none;
// a first position outside the string raises Invalid_argument "index out of bounds".
template <typename F>
std::optional<int64_t> lfindi(std::string_view s, find_options options, F f);
template <typename F>
std::optional<int64_t> lfindi(std::string_view s, F f) {
    return lfindi(s, find_options{}, std::move(f));
}
// The first position from `pos` (default length-1) down where f(i, c) holds; a negative
// `pos` gives none, `pos` >= length raises Invalid_argument "index out of bounds".
template <typename F>
std::optional<int64_t> rfindi(std::string_view s, find_options options, F f);
template <typename F>
std::optional<int64_t> rfindi(std::string_view s, F f) {
    return rfindi(s, find_options{}, std::move(f));
}
// The first byte satisfying `f`.
template <typename F>
std::optional<Char::t> find(std::string_view s, F f);
// The first result of `f` that is not none; `f` is not called after it.
template <typename F>
auto find_map(std::string_view s, F f) -> decltype(f(Char::t{}));

// ---- slicing ----

// Bytes from `start` up to `stop` exclusive; a `stop` of 0 means the end, negative positions
// count from the end; a range outside raises Invalid_argument "String.sub".
t slice(std::string_view s, int64_t start, int64_t stop);
// The byte at a position that may count from the end; outside raises "index out of bounds".
Char::t nget(std::string_view s, int64_t i);
void nset(std::string& s, int64_t i, Char::t c);
// `</>` on its own, to open alone: `slice(s, {start, stop})`.
namespace Slicing {
inline t slice(std::string_view s, std::pair<int64_t, int64_t> range) {
    return String::slice(s, range.first, range.second);
}
}  // namespace Slicing

// ---- splitting ----

std::optional<std::pair<t, t>> lsplit2(std::string_view s, Char::t on);
std::optional<std::pair<t, t>> rsplit2(std::string_view s, Char::t on);
// As above; raise Not_found when `on` is absent.
std::pair<t, t> lsplit2_exn(std::string_view s, Char::t on);
std::pair<t, t> rsplit2_exn(std::string_view s, Char::t on);
// The pieces between occurrences of `on`: k separators give k + 1 pieces.
std::vector<t> split(std::string_view s, Char::t on);
std::vector<t> split_on_chars(std::string_view s, const std::vector<Char::t>& on);

// ---- prefixes and suffixes ----

bool is_prefix(std::string_view s, std::string_view prefix);
bool is_suffix(std::string_view s, std::string_view suffix);
// A negative count raises Invalid_argument "<name> expecting nonnegative argument". A count
// above the length gives `s` (`prefix`, `suffix`) or the empty string (the `drop_` forms).
t prefix(std::string_view s, int64_t n);
t suffix(std::string_view s, int64_t n);
t drop_prefix(std::string_view s, int64_t n);
t drop_suffix(std::string_view s, int64_t n);
std::optional<t> chop_prefix(std::string_view s, std::string_view prefix);
std::optional<t> chop_suffix(std::string_view s, std::string_view suffix);
// Absent affix raises Invalid_argument "Plinth_string.chop_prefix_exn \"s\" \"prefix\"" (the
// two quoted with `escaped`; likewise chop_suffix_exn).
t chop_prefix_exn(std::string_view s, std::string_view prefix);
t chop_suffix_exn(std::string_view s, std::string_view suffix);

// ---- trimming (default drop predicate: Char::is_whitespace) ----

t lstrip(std::string_view s);
t rstrip(std::string_view s);
t strip(std::string_view s);
template <typename Drop>
t lstrip(std::string_view s, Drop drop);
template <typename Drop>
t rstrip(std::string_view s, Drop drop);
template <typename Drop>
t strip(std::string_view s, Drop drop);

// ---- transformation and folding ----

// f applied to every byte, first to last.
template <typename F>
t map(std::string_view s, F f);
template <typename F>
t mapi(std::string_view s, F f);
// A copy with every `target` byte replaced by `replacement`.
t tr(Char::t target, Char::t replacement, std::string_view s);
void tr_inplace(Char::t target, Char::t replacement, std::string& s);
// The bytes satisfying `f`, in order; `f` called once per byte, first to last.
template <typename F>
t filter(std::string_view s, F f);
template <typename Acc, typename F>
Acc fold(std::string_view s, Acc init, F f);
template <typename Acc, typename F>
Acc foldi(std::string_view s, Acc init, F f);
// Tried from the LAST byte to the first; stops at the first byte that decides.
template <typename F>
bool exists(std::string_view s, F f);
template <typename F>
bool for_all(std::string_view s, F f);

// ---- implementation ----

namespace detail {
[[noreturn]] void invalid_argument(std::string message);
inline int64_t slen(std::string_view s) {
    return static_cast<int64_t>(s.size());
}
inline char at(std::string_view s, int64_t i) {
    return s[static_cast<size_t>(i)];
}
inline t sub_unchecked(std::string_view s, int64_t pos, int64_t len) {
    return t(s.substr(static_cast<size_t>(pos), static_cast<size_t>(len)));
}
}  // namespace detail

template <typename F>
t init(int64_t n, F f) {
    if (n < 0) {
        detail::invalid_argument("String.init " + std::to_string(n));
    }
    t r = create(n);
    for (int64_t i = 0; i < n; ++i) {
        r[static_cast<size_t>(i)] = f(i);
    }
    return r;
}

template <typename F>
t concat_map(std::string_view s, concat_options options, F f) {
    std::vector<t> parts;
    parts.reserve(s.size());
    for (char c : s) {
        parts.push_back(f(c));
    }
    return concat(parts, options);
}

template <typename Eq>
bool mem(std::string_view s, Char::t c, Eq equal) {
    for (char b : s) {
        if (equal(c, b)) {
            return true;
        }
    }
    return false;
}

template <typename F>
int64_t count(std::string_view s, F f) {
    int64_t n = 0;
    for (char c : s) {
        if (f(c)) {
            ++n;
        }
    }
    return n;
}

template <typename F>
std::optional<int64_t> lfindi(std::string_view s, find_options options, F f) {
    const int64_t n = detail::slen(s);
    const int64_t pos = options.pos.value_or(0);
    if (pos == n) {
        return std::nullopt;
    }
    if (pos < 0 || pos > n) {
        detail::invalid_argument("index out of bounds");
    }
    for (int64_t i = pos; i < n; ++i) {
        if (f(i, detail::at(s, i))) {
            return i;
        }
    }
    return std::nullopt;
}

template <typename F>
std::optional<int64_t> rfindi(std::string_view s, find_options options, F f) {
    const int64_t pos = options.pos.value_or(detail::slen(s) - 1);
    if (pos < 0) {
        return std::nullopt;
    }
    if (pos >= detail::slen(s)) {
        detail::invalid_argument("index out of bounds");
    }
    for (int64_t i = pos; i >= 0; --i) {
        if (f(i, detail::at(s, i))) {
            return i;
        }
    }
    return std::nullopt;
}

template <typename F>
std::optional<Char::t> find(std::string_view s, F f) {
    for (char c : s) {
        if (f(c)) {
            return c;
        }
    }
    return std::nullopt;
}

template <typename F>
auto find_map(std::string_view s, F f) -> decltype(f(Char::t{})) {
    for (char c : s) {
        if (auto r = f(c)) {
            return r;
        }
    }
    return std::nullopt;
}

template <typename Drop>
t lstrip(std::string_view s, Drop drop) {
    auto p = lfindi(s, [&](int64_t, char c) { return !drop(c); });
    if (!p) {
        return t();
    }
    return t(s.substr(static_cast<size_t>(*p)));
}

template <typename Drop>
t rstrip(std::string_view s, Drop drop) {
    auto q = rfindi(s, [&](int64_t, char c) { return !drop(c); });
    if (!q) {
        return t();
    }
    return t(s.substr(0, static_cast<size_t>(*q + 1)));
}

template <typename Drop>
t strip(std::string_view s, Drop drop) {
    if (s.empty() || (!drop(s.front()) && !drop(s.back()))) {
        return t(s);
    }
    auto p = lfindi(s, [&](int64_t, char c) { return !drop(c); });
    if (!p) {
        return t();
    }
    auto q = rfindi(s, [&](int64_t, char c) { return !drop(c); });
    return detail::sub_unchecked(s, *p, *q - *p + 1);
}

template <typename F>
t map(std::string_view s, F f) {
    t r(s.size(), '\0');
    for (size_t i = 0; i < s.size(); ++i) {
        r[i] = f(s[i]);
    }
    return r;
}

template <typename F>
t mapi(std::string_view s, F f) {
    t r(s.size(), '\0');
    for (size_t i = 0; i < s.size(); ++i) {
        r[i] = f(static_cast<int64_t>(i), s[i]);
    }
    return r;
}

template <typename F>
t filter(std::string_view s, F f) {
    size_t i = 0;
    while (i < s.size() && f(s[i])) {
        ++i;
    }
    if (i == s.size()) {
        return t(s);
    }
    t r(s.substr(0, i));
    r.reserve(s.size() - 1);
    for (size_t j = i + 1; j < s.size(); ++j) {
        if (f(s[j])) {
            r.push_back(s[j]);
        }
    }
    return r;
}

template <typename Acc, typename F>
Acc fold(std::string_view s, Acc init, F f) {
    for (char c : s) {
        init = f(std::move(init), c);
    }
    return init;
}

template <typename Acc, typename F>
Acc foldi(std::string_view s, Acc init, F f) {
    for (size_t i = 0; i < s.size(); ++i) {
        init = f(static_cast<int64_t>(i), std::move(init), s[i]);
    }
    return init;
}

template <typename F>
bool exists(std::string_view s, F f) {
    for (size_t i = s.size(); i > 0; --i) {
        if (f(s[i - 1])) {
            return true;
        }
    }
    return false;
}

template <typename F>
bool for_all(std::string_view s, F f) {
    for (size_t i = s.size(); i > 0; --i) {
        if (!f(s[i - 1])) {
            return false;
        }
    }
    return true;
}

}  // namespace plinth::String
