/*
 * Provides stateless byte-string routines, from natural-order comparison to edit distance, that
 * can be called in any order. Unescaping runs through unescaped_res, which passes its cursor and
 * output buffer to read_escape at each backslash; unescaped turns its error into an exception.
 * Pattern building is the longest path: strings are deduplicated, cut into tokens and sorted, then
 * consolidate groups the lists by shared first or last token, and merge_group peels off the shared
 * ends and calls consolidate again on what is left. consolidate_strings_ repeats that whole path
 * in coarser number styles until the result fits.
 */
#include "base/plinth/extended/lib/text/extended_string.hpp"

#include <algorithm>
#include <optional>

#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/text/char.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Extended_string {

namespace {

using plinth::Char::is_digit;
// ASCII letters only.
using plinth::Char::is_alpha;
// Going through unsigned char makes bytes above 127 sort after ASCII even where char is signed,
// and the wide result lets two codes be subtracted without wrapping.
int64_t code(char c) {
    return static_cast<unsigned char>(c);
}

// Steps through `a` from `i` and `b` from `j` together while both have a character that `at`
// accepts, giving each pair to `step`: its first non-zero answer ends the walk. Else the side
// that still has such a character is the larger (1 or -1); 0 when neither has.
template <typename At, typename Step>
int64_t walk(std::string_view a, std::size_t& i, std::string_view b, std::size_t& j, At at,
             Step step) {
    for (;;) {
        const bool in_a = at(a, i);
        const bool in_b = at(b, j);
        if (!in_a || !in_b) {
            return in_a ? 1 : in_b ? -1 : 0;
        }
        if (const int64_t c = step(a[i], b[j]); c != 0) {
            return c;
        }
        ++i;
        ++j;
    }
}

}  // namespace

// Each round compares one stretch of non-digits and then one run of digits, moving both cursors. A
// later round starts only when everything before it was identical, so i equals j at the top of
// each round. Where one string has a digit and the other a non-digit, the non-digit side is larger
// whatever its code, because its text stretch goes on longer.
int64_t collate(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    auto text_at = [](std::string_view s, std::size_t p) {
        return p < s.size() && !is_digit(s[p]);
    };
    auto digit_at = [](std::string_view s, std::size_t p) {
        return p < s.size() && is_digit(s[p]);
    };
    for (;;) {
        const auto differ = [](char x, char y) { return code(x) - code(y); };
        if (const int64_t c = walk(a, i, b, j, text_at, differ); c != 0) {
            return c;
        }
        // Leading zeros are passed over before the digits are paired, so that the length of what
        // remains reflects the value: 007 and 12 are compared as 7 and 12.
        while (i < a.size() && a[i] == '0') {
            ++i;
        }
        while (j < b.size() && b[j] == '0') {
            ++j;
        }
        // Equally long runs of digits compare by their first differing digit.
        int64_t bias = 0;
        // Returning 0 keeps the walk going to the end of the shorter run, because length outranks
        // the first differing digit. For 12 against 9 the bias is negative (1 before 9), but the
        // leftover 2 makes the walk answer 1, so 12 is larger.
        const auto first_difference = [&bias](char x, char y) {
            if (bias == 0) {
                bias = code(x) - code(y);
            }
            return int64_t{0};
        };
        if (const int64_t c = walk(a, i, b, j, digit_at, first_difference); c != 0) {
            return c;
        }
        if (bias != 0) {
            return bias;
        }
        // The digits were equal here, so the cursors can differ only by the number of zeros
        // skipped. For a01 against a1 they stand at 3 and 2, which puts a1 first.
        if (i != j) {
            return static_cast<int64_t>(i) - static_cast<int64_t>(j);
        }
        if (i == a.size() && j == b.size()) {
            return 0;
        }
    }
}

namespace {

struct unescape_error {
    bool fatal;
    int64_t pos;
    std::string message;
};

// Reads the escape after the backslash at `i - 1`, appending its bytes to `out`; `i` ends
// past the characters read, also on an error.
std::optional<unescape_error> read_escape(std::string_view s, std::size_t& i, std::string& out) {
    // Error positions are taken after reading, so they lie just past the last character consumed
    // rather than on the backslash.
    auto pos = [&] { return static_cast<int64_t>(i); };
    auto end = [&] { return unescape_error{false, pos(), "unexpectedly reached end of string"}; };
    if (i >= s.size()) {
        return end();
    }
    char c = s[i++];
    // The one-character escapes, and what each stands for.
    static constexpr std::string_view escaped = "\\\"bnrt";
    static constexpr std::string_view meant = "\\\"\b\n\r\t";
    // The two strings are parallel: the index found in the first picks the byte from the second,
    // so an entry added to one needs its partner at the same place in the other.
    if (const std::size_t k = escaped.find(c); k != std::string_view::npos) {
        out += meant[k];
        return std::nullopt;
    }
    switch (c) {
    case '\n':
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
            ++i;
        }
        return std::nullopt;
    case 'x': {
        // Both hex digits must be present before either is read. With fewer than two left, the
        // cursor moves to the end so that the reported position is the length of the string.
        if (i + 2 > s.size()) {
            i = s.size();
            return end();
        }
        char c1 = s[i++];
        char c2 = s[i++];
        auto hex = [](char h) -> int {
            if (is_digit(h)) {
                return h - '0';
            }
            if (h >= 'a' && h <= 'f') {
                return h - 'a' + 10;
            }
            if (h >= 'A' && h <= 'F') {
                return h - 'A' + 10;
            }
            return -1;
        };
        // The second digit is checked before the first, so when both are bad the message names the
        // second one. Nothing is appended to the output until both have passed.
        int low = hex(c2);
        if (low < 0) {
            return unescape_error{false, pos(),
                                  parenlib::format("expected hex digit, got: %c", c2)};
        }
        int high = hex(c1);
        if (high < 0) {
            return unescape_error{false, pos(),
                                  parenlib::format("expected hex digit, got: %c", c1)};
        }
        out += static_cast<char>(high * 16 + low);
        return std::nullopt;
    }
    default:
        break;
    }
    if (is_digit(c)) {
        int value = c - '0';
        for (int k = 0; k < 2; ++k) {
            if (i >= s.size()) {
                return end();
            }
            char d = s[i++];
            if (!is_digit(d)) {
                return unescape_error{false, pos(), parenlib::format("expected digit,got: %c", d)};
            }
            value = value * 10 + (d - '0');
        }
        // Three decimal digits can reach 999, but a byte holds at most 255. This is the one error
        // marked fatal, so the lenient mode does not pass it through either.
        if (value > 255) {
            return unescape_error{true, pos(),
                                  parenlib::format("got invalid escape code %d", value)};
        }
        out += static_cast<char>(value);
        return std::nullopt;
    }
    return unescape_error{false, pos(), parenlib::format("got invalid escape character: %c", c)};
}

}  // namespace

plinth::Result::t<std::string, std::pair<int64_t, std::string>>
unescaped_res(std::string_view s, unescape_options options) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i++];
        if (c != '\\') {
            out += c;
            continue;
        }
        std::size_t after_backslash = i;
        if (auto err = read_escape(s, i, out)) {
            if (options.strict || err->fatal) {
                return plinth::Result::Error(std::pair{err->pos, std::move(err->message)});
            }
            // A failed escape has appended nothing, so the backslash can be copied and the cursor
            // put back right behind it. Only one following character is then copied unread: in
            // \x4\n the failed hex escape had consumed the second backslash, and after the rewind
            // \n is still decoded as a newline.
            out += '\\';
            i = after_backslash;
            if (i < s.size()) {
                out += s[i++];
            }
        }
    }
    return plinth::Result::Ok(std::move(out));
}

std::string unescaped(std::string_view s, unescape_options options) {
    auto r = unescaped_res(s, options);
    if (r.is_error()) {
        throw parenlib::Invalid_argument(
            parenlib::format("String.unescaped error at position %d of %s: %s",
                             r.error_value().first, s, r.error_value().second));
    }
    return std::move(r).ok_value();
}

// A blank is written only at the start of a run, and runs at either end are reduced to one space,
// not trimmed.
std::string squeeze(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool in_space = false;
    for (char c : s) {
        bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (!space) {
            out += c;
        } else if (!in_space) {
            out += ' ';
        }
        in_space = space;
    }
    return out;
}

bool is_substring(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) {
        return true;
    }
    if (pattern.size() > text.size()) {
        return false;
    }
    // Knuth-Morris-Pratt failure table: table[q] is the length of the longest proper prefix of the
    // pattern that also ends at position q. For abab it is 0, 0, 1, 2. The search relies on it to
    // fall back within the pattern without rereading the text.
    std::vector<std::size_t> table(pattern.size(), 0);
    std::size_t k = 0;
    for (std::size_t q = 1; q < pattern.size(); ++q) {
        while (k > 0 && pattern[k] != pattern[q]) {
            k = table[k - 1];
        }
        if (pattern[k] == pattern[q]) {
            ++k;
        }
        table[q] = k;
    }
    std::size_t q = 0;
    for (char c : text) {
        while (q > 0 && pattern[q] != c) {
            q = table[q - 1];
        }
        if (pattern[q] == c) {
            ++q;
        }
        // Returning as soon as the match is complete also keeps q below the pattern length, so
        // pattern[q] stays in range for the next character.
        if (q == pattern.size()) {
            return true;
        }
    }
    return false;
}

// The comparison is signed, so a zero or negative n returns the string unchanged, and the unsigned
// subtraction below cannot wrap.
std::string pad_left(std::string_view s, int64_t n, pad_options options) {
    if (static_cast<int64_t>(s.size()) >= n) {
        return std::string(s);
    }
    return std::string(static_cast<std::size_t>(n) - s.size(), options.fill) + std::string(s);
}

std::string pad_right(std::string_view s, int64_t n, pad_options options) {
    if (static_cast<int64_t>(s.size()) >= n) {
        return std::string(s);
    }
    return std::string(s) + std::string(static_cast<std::size_t>(n) - s.size(), options.fill);
}

std::vector<std::string> line_break(std::string_view s, int64_t len) {
    std::vector<std::string> out;
    std::string buffer;
    for (const std::string& line : plinth::String::split(s, '\n')) {
        std::size_t before = out.size();
        for (const std::string& word : plinth::String::split(line, ' ')) {
            // The 1 counts the joining space, and reaching len already breaks the line. With len
            // 8, abc and def join to 7 bytes, while a further g would make 9 and starts a new
            // line. An empty buffer is not flushed, so an overlong word gets a line to itself.
            if (!buffer.empty() && static_cast<int64_t>(buffer.size() + 1 + word.size()) >= len) {
                out.push_back(std::move(buffer));
                buffer.clear();
            }
            if (!buffer.empty()) {
                buffer += ' ';
            }
            buffer += word;
        }
        if (!buffer.empty()) {
            out.push_back(std::move(buffer));
            buffer.clear();
        } else if (out.size() == before) {
            // An input line that produced no output still yields an empty entry, which preserves
            // blank lines. Comparing with the size taken before the line avoids a spurious blank
            // when its words were already flushed.
            out.emplace_back();
        }
    }
    return out;
}

std::string word_wrap(std::string_view s, const word_wrap_options& options) {
    // A limit of 0 would cut lines of no bytes without advancing start, and the loop would never
    // end.
    if (options.hard_limit < 1) {
        throw parenlib::Invalid_argument("Extended_string.word_wrap: hard_limit below 1");
    }
    const int64_t hard = options.hard_limit;
    const int64_t soft = std::min(options.soft_limit, hard);
    const std::size_t n = s.size();
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t start = 0;
    while (start < n) {
        std::size_t pos = start;
        int64_t len = 0;
        // Offset of the latest blank from the start of the line, with 0 meaning none. A blank in
        // the very first column therefore does not count as a place to break.
        int64_t last_break = 0;
        for (;;) {
            if (pos == n) {
                lines.emplace_back(start, len);
                start = n;
                break;
            }
            // Tested before the hard limit so that a blank is preferred to cutting a word. The
            // line ends before the blank and the next starts after it, which drops that one byte.
            // With a soft limit of 5, "ab cd ef" becomes "ab" and "cd ef". Without an earlier
            // blank the line runs on past the soft limit.
            if (last_break > 0 && len >= soft) {
                lines.emplace_back(start, last_break);
                start += static_cast<std::size_t>(last_break) + 1;
                break;
            }
            // A cut inside a word drops nothing, so the next line starts at the current byte.
            if (len >= hard) {
                lines.emplace_back(start, len);
                start = pos;
                break;
            }
            char c = s[pos];
            if (c == '\n') {
                lines.emplace_back(start, len);
                start = pos + 1;
                break;
            }
            if (c == '\r') {
                lines.emplace_back(start, len);
                // A carriage return followed by a newline is one line end; otherwise it would
                // leave an empty line between the two.
                start = pos + 1 < n && s[pos + 1] == '\n' ? pos + 2 : pos + 1;
                break;
            }
            if (c == ' ' || c == '\t') {
                last_break = len;
            }
            ++pos;
            ++len;
        }
    }
    const std::string& nl = options.nl;
    // The input itself is returned here, so a single line keeps its own line end, as in "a\n",
    // instead of having it replaced by nl.
    if (lines.size() <= 1) {
        return options.trailing_nl ? std::string(s) + nl : std::string(s);
    }
    std::size_t total = (lines.size() - 1 + (options.trailing_nl ? 1 : 0)) * nl.size();
    for (const auto& line : lines) {
        total += line.second;
    }
    std::string out;
    out.reserve(total);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) {
            out += nl;
        }
        out += s.substr(lines[k].first, lines[k].second);
    }
    if (options.trailing_nl) {
        out += nl;
    }
    return out;
}

namespace {

using tokens = std::vector<std::string>;

// Runs of letters and runs of digits become one token each, and any other byte is a token of its
// own: node10-a gives node, 10, - and a. Joining the tokens restores the string, and an empty
// string gives no tokens.
tokens tokenize(std::string_view s) {
    tokens out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i + 1;
        if (is_alpha(s[i])) {
            while (j < s.size() && is_alpha(s[j])) {
                ++j;
            }
        } else if (is_digit(s[i])) {
            while (j < s.size() && is_digit(s[j])) {
                ++j;
            }
        }
        out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Writes sorted values as runs of neighbours: 1, 2, 4 gives [1-2,4]. A single value has no
// brackets and no values give an empty string. Equal values, such as those parsed from 1 and 01,
// stay in the same run.
template <typename Show>
std::string exact_set(std::vector<int64_t> values, Show show) {
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        return "";
    }
    if (values.size() == 1) {
        return show(values[0]);
    }
    std::string out = "[";
    std::size_t first = 0;
    // The index goes one past the end to close the final run; testing for that first keeps
    // values[k] in range.
    for (std::size_t k = 1; k <= values.size(); ++k) {
        if (k == values.size() || values[k - 1] + 1 < values[k]) {
            if (first > 0) {
                out += ',';
            }
            out += values[first] == values[k - 1]
                       ? show(values[first])
                       : parenlib::format("%s-%s", show(values[first]), show(values[k - 1]));
            first = k;
        }
    }
    return out + "]";
}

std::string int_set(const std::vector<int64_t>& values, int_sets style) {
    auto show = [](int64_t v) { return parenlib::format("%d", v); };
    switch (style) {
    case int_sets::Asterisk:
        return "*";
    case int_sets::Exact:
        return exact_set(values, show);
    case int_sets::Bounds:
        break;
    }
    std::string exact = exact_set(values, show);
    if (values.empty()) {
        throw parenlib::Invalid_argument("List.reduce_exn");
    }
    auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    std::string bounds = parenlib::format("[%d,??,%d]", *lo, *hi);
    return exact.size() < bounds.size() ? exact : bounds;
}

// Declared ahead because consolidate and merge_group call each other. The recursion ends because
// the members of a group share a first or last token, so at least one token is removed from each
// before the next call.
tokens consolidate(std::vector<tokens> l, int_sets style);

struct grouping {
    std::vector<std::vector<tokens>> groups;
    std::vector<tokens> singles;
};

// One walk: a list joins the newest group when its first token matches that group's newest
// member, else pairs with the newest single, else becomes a single.
grouping walk(const std::vector<tokens>& l) {
    // Only the newest group and the newest single are looked at, so lists sharing a first token
    // have to be neighbours in the input to be found. An empty list always stays single.
    grouping g;
    for (const tokens& t : l) {
        if (!t.empty() && !g.groups.empty() && !g.groups.back().back().empty() &&
            g.groups.back().back().front() == t.front()) {
            g.groups.back().push_back(t);
        } else if (!t.empty() && !g.singles.empty() && !g.singles.back().empty() &&
                   g.singles.back().front() == t.front()) {
            g.groups.push_back({std::move(g.singles.back()), t});
            g.singles.pop_back();
        } else {
            g.singles.push_back(t);
        }
    }
    return g;
}

// Groups by first token, then gives the leftovers a second chance by last token: reversing them
// lets the same walk compare their ends. Lists are turned back and sorted again afterwards, which
// keeps the pattern's order predictable.
grouping group(const std::vector<tokens>& l) {
    grouping first = walk(l);
    std::vector<tokens> reversed = std::move(first.singles);
    for (tokens& t : reversed) {
        std::reverse(t.begin(), t.end());
    }
    std::sort(reversed.begin(), reversed.end());
    grouping last = walk(reversed);
    for (auto& members : last.groups) {
        for (tokens& t : members) {
            std::reverse(t.begin(), t.end());
        }
        std::sort(members.begin(), members.end());
    }
    std::sort(last.groups.begin(), last.groups.end());
    for (tokens& t : last.singles) {
        std::reverse(t.begin(), t.end());
    }
    std::sort(last.singles.begin(), last.singles.end());
    for (auto& members : last.groups) {
        first.groups.push_back(std::move(members));
    }
    return {std::move(first.groups), std::move(last.singles)};
}

// The number of leading tokens all lists share (read from the back with `from_back`).
std::size_t common(const std::vector<tokens>& l, bool from_back) {
    // The list must not be empty, or the loop would not end. The length test comes before the
    // reads, and l[0] is itself checked first in each pass, so neither index can run off a list.
    std::size_t n = 0;
    for (;;) {
        for (const tokens& t : l) {
            if (t.size() <= n) {
                return n;
            }
            const std::string& x = from_back ? t[t.size() - 1 - n] : t[n];
            const std::string& y = from_back ? l[0][l[0].size() - 1 - n] : l[0][n];
            if (x != y) {
                return n;
            }
        }
        ++n;
    }
}

tokens merge_group(std::vector<tokens> members, int_sets style) {
    std::size_t p = common(members, false);
    tokens prefix(members[0].begin(), members[0].begin() + static_cast<std::ptrdiff_t>(p));
    for (tokens& t : members) {
        t.erase(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(p));
    }
    // The suffix is measured after the prefix is gone, so no token counts for both. For a-a and
    // a-a-a the prefix takes all three tokens of the first, leaving nothing and -a, which gives
    // a-a{,-a}.
    std::size_t q = common(members, true);
    tokens suffix(members[0].end() - static_cast<std::ptrdiff_t>(q), members[0].end());
    for (tokens& t : members) {
        t.resize(t.size() - q);
    }
    tokens out = std::move(prefix);
    for (std::string& x : consolidate(std::move(members), style)) {
        out.push_back(std::move(x));
    }
    out.insert(out.end(), suffix.begin(), suffix.end());
    return out;
}

bool all_single(const std::vector<tokens>& l, bool (*kind)(const std::string&)) {
    return std::all_of(l.begin(), l.end(),
                       [&](const tokens& t) { return t.size() == 1 && kind(t[0]); });
}

tokens consolidate(std::vector<tokens> l, int_sets style) {
    if (l.size() == 1) {
        return std::move(l[0]);
    }
    // A range is possible only when every list is one number. An empty l also passes this test and
    // reaches int_set with no values.
    if (all_single(l, [](const std::string& x) {
            return !x.empty() && std::all_of(x.begin(), x.end(), is_digit);
        })) {
        std::vector<int64_t> values;
        for (const tokens& t : l) {
            values.push_back(plinth::Int::of_string(t[0]));
        }
        return {int_set(values, style)};
    }
    // Single letters are written exactly in every style; only numbers are affected by it.
    if (all_single(l, [](const std::string& x) { return x.size() == 1 && is_alpha(x[0]); })) {
        std::vector<int64_t> codes;
        for (const tokens& t : l) {
            codes.push_back(code(t[0][0]));
        }
        return {exact_set(codes, [](int64_t c) { return std::string(1, static_cast<char>(c)); })};
    }
    // Merged lists go round again because they can match each other. From a1c, a2c, b1c, b2c the
    // first round makes a[1-2]c and b[1-2]c, and the second joins these by their common end into
    // [a-b][1-2]c.
    for (;;) {
        grouping g = group(l);
        std::vector<tokens> next;
        for (auto& members : g.groups) {
            next.push_back(merge_group(std::move(members), style));
        }
        for (tokens& t : g.singles) {
            next.push_back(std::move(t));
        }
        // Each group turns two or more lists into one, so an unchanged count means that nothing
        // was grouped.
        bool stable = next.size() == l.size();
        l = std::move(next);
        if (stable) {
            break;
        }
    }
    if (l.size() == 1) {
        return std::move(l[0]);
    }
    std::vector<std::string> alternatives;
    for (const tokens& t : l) {
        alternatives.push_back(plinth::String::concat(t));
    }
    return {parenlib::format("{%s}", plinth::String::concat(alternatives, {.sep = ","}))};
}

}  // namespace

std::string consolidate_strings(const std::vector<std::string>& strings,
                                consolidate_options options) {
    // Duplicates must go first: two copies of ab would share their only token and leave two empty
    // remainders, written as ab{,}.
    std::vector<std::string> unique = strings;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    std::vector<tokens> lists;
    for (const std::string& s : unique) {
        lists.push_back(tokenize(s));
    }
    // Token order can differ from string order, and grouping needs equal first tokens side by
    // side. As strings, a, ab and a{ sort in that order, which separates the two that begin with
    // the token a.
    std::sort(lists.begin(), lists.end());
    return plinth::String::concat(consolidate(std::move(lists), options.int_sets));
}

std::string consolidate_strings_(int64_t max_len, const std::vector<std::string>& strings) {
    std::string out;
    for (int_sets style : {int_sets::Exact, int_sets::Bounds, int_sets::Asterisk}) {
        out = consolidate_strings(strings, {.int_sets = style});
        if (static_cast<int64_t>(out.size()) <= max_len) {
            return out;
        }
    }
    // max(0, max_len - 1) without forming max_len - 1, which overflows at the smallest int.
    const int64_t dots = max_len <= 1 ? 0 : std::min<int64_t>(3, max_len - 1);
    // Reached only when even the asterisk form is too long. A max_len of 10 keeps 7 bytes and adds
    // three dots, while 2 keeps one byte and adds one dot.
    return plinth::String::sub(out, 0, max_len - dots) +
           std::string(static_cast<std::size_t>(dots), '.');
}

// Fills the distance matrix column by column and keeps three columns, so memory grows with the
// length of a and time with the product of both lengths.
int64_t edit_distance(std::string_view a, std::string_view b, edit_distance_options options) {
    // Columns j - 2, j - 1 and j of the matrix; entry i of a column is the distance between the
    // first i bytes of `a` and the first j bytes of `b`.
    const std::size_t n = a.size();
    std::vector<int64_t> before(n + 1), previous(n + 1), current(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        previous[i] = static_cast<int64_t>(i);
    }
    for (std::size_t j = 1; j <= b.size(); ++j) {
        current[0] = static_cast<int64_t>(j);
        for (std::size_t i = 1; i <= n; ++i) {
            // Equal bytes cost nothing beyond the diagonal entry. Otherwise the cheapest neighbour
            // plus one is taken: previous[i] inserts a byte of b, current[i - 1] deletes one of a,
            // and previous[i - 1] substitutes.
            int64_t d = a[i - 1] == b[j - 1]
                            ? previous[i - 1]
                            : 1 + std::min({previous[i], current[i - 1], previous[i - 1]});
            // The last two bytes are each other's swap, so the pair costs one edit on top of the
            // distance two rows and two columns back: ab to ba is 1 instead of 2. Requiring j > 1
            // keeps before from being read until it holds a real column.
            if (options.transpose && i > 1 && j > 1 && a[i - 1] == b[j - 2] &&
                a[i - 2] == b[j - 1]) {
                d = std::min(d, before[i - 2] + 1);
            }
            current[i] = d;
        }
        // The swaps rotate the columns without copying. The oldest becomes current and is
        // overwritten next, and the newest ends in previous, which is why the result is read
        // there, also when b is empty.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[n];
}

}  // namespace plinth_extended::Extended_string
