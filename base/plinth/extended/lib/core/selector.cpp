/*
 * Reads date, string and string-list selectors from s-expressions and tests values against them.
 * The date and string readers accept a short-hand as well as the constructor form described by the
 * variant tables, and turn both into the same variant, which `eval` then visits. The short-hand is
 * tried first, so it decides the meaning of any input that fits both forms. String lists have no
 * variant and are plain vectors.
 */
#include "base/plinth/extended/lib/core/selector.hpp"

#include <algorithm>
#include <exception>
#include <optional>

#include "base/plinth/lib/time/date_arith.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth_extended::Selector {

namespace {

namespace Sexp = parenlib::Sexp;
namespace Conv = parenlib::Conv;

// Dates inside the constructor form.
struct selector_date_conv {
    // Gives the date conversions the names `sexp_of` and `of_sexp`, so that `parenlib::arg` can
    // use them for the date fields below.
    static Sexp::t sexp_of(const plinth::Date::t& d) { return plinth::Date::sexp_of_t(d); }
    static plinth::Date::t of_sexp(const Sexp::t& s) { return plinth::Date::t_of_sexp(s); }
};

constexpr auto generated_date_selector = parenlib::variant<Date_selector::t>(
    "selector.Date_selector.t",
    parenlib::case_<Date_selector::GT>("GT",
                                       parenlib::arg<selector_date_conv>(&Date_selector::GT::date)),
    parenlib::case_<Date_selector::LT>("LT",
                                       parenlib::arg<selector_date_conv>(&Date_selector::LT::date)),
    parenlib::case_<Date_selector::Between>(
        "Between", parenlib::arg<selector_date_conv>(&Date_selector::Between::low),
        parenlib::arg<selector_date_conv>(&Date_selector::Between::high)),
    parenlib::case_<Date_selector::On>(
        "On", parenlib::arg<selector_date_conv>(&Date_selector::On::date)));

constexpr auto generated_string_selector = parenlib::variant<String_selector::t>(
    "selector.String_selector.t",
    parenlib::case_<String_selector::Equal>("Equal", &String_selector::Equal::strings),
    parenlib::case_<String_selector::Matches>("Matches", &String_selector::Matches::regexps),
    parenlib::case_<String_selector::Mixed>("Mixed", &String_selector::Mixed::items));

// The bound of (op d), or nothing when `op` is no comparison.
std::optional<Date_selector::t> date_bound(const std::string& op, const Sexp::t& date) {
    using plinth::Date::add_days;
    // `LT` and `GT` are strict, so the inclusive operators move the date by one day: (<= day 10)
    // becomes `LT` day 11, and (>= day 10) becomes `GT` day 9. Once the operator is recognised, a
    // bad date raises from here and no other form is tried.
    if (op == "<") {
        return Date_selector::LT{plinth::Date::t_of_sexp(date)};
    }
    if (op == "<=") {
        return Date_selector::LT{add_days(plinth::Date::t_of_sexp(date), 1)};
    }
    if (op == ">") {
        return Date_selector::GT{plinth::Date::t_of_sexp(date)};
    }
    if (op == ">=") {
        return Date_selector::GT{add_days(plinth::Date::t_of_sexp(date), -1)};
    }
    return std::nullopt;
}

// The two dates of a range written with atoms only, or nothing for another shape.
std::optional<std::pair<Sexp::t, Sexp::t>> range_ends(const Sexp::elements& items) {
    // An empty list passes this test, but the size checks below turn it away.
    if (!std::all_of(items.begin(), items.end(), [](const Sexp::t& x) { return x.is_atom(); })) {
        return std::nullopt;
    }
    // Three spellings give the same pair: (a >< b), (>< a b) and (a b). Three atoms without "><"
    // in either of these places are no range.
    if (items.size() == 3 && items[1].text() == "><") {
        return std::pair{items[0], items[2]};
    }
    if (items.size() == 3 && items[0].text() == "><") {
        return std::pair{items[1], items[2]};
    }
    if (items.size() == 2) {
        return std::pair{items[0], items[1]};
    }
    return std::nullopt;
}

// Built on first use and shared, so default-constructed regexps do not compile a pattern each
// time.
const Regex::t& empty_pattern() {
    static const Regex::t empty = Regex::create("");
    return empty;
}

String_selector::t string_short_hand(const Sexp::t& s) {
    using namespace String_selector;
    if (s.is_atom()) {
        // A leading slash commits the atom to being a regexp: "/abc" without the closing slash is
        // an error, not a literal.
        if (s.text().starts_with("/")) {
            return Matches{{Regexp::t_of_sexp(s)}};
        }
        return Equal{{s.text()}};
    }
    // A list becomes `Mixed` even when all its items are literals, and an empty list gives a
    // `Mixed` that selects nothing. Since a list of atoms is accepted whatever its first word,
    // (Equal a b) reads as the three literals "Equal", "a" and "b".
    Mixed mixed;
    for (const Sexp::t& x : s.items()) {
        // Refusing nested lists is what lets `t_of_sexp` go on to the constructor form.
        if (!x.is_atom()) {
            Conv::of_sexp_error("expected Atom", x);
        }
        if (x.text().starts_with("/")) {
            mixed.items.push_back(Regexp_item{Regexp::t_of_sexp(x)});
        } else {
            mixed.items.push_back(Literal{x.text()});
        }
    }
    return mixed;
}

}  // namespace

Date_selector::t Date_selector::t_of_sexp(const Sexp::t& s) {
    if (s.is_atom()) {
        return On{plinth::Date::t_of_sexp(s)};
    }
    const Sexp::elements& items = s.items();
    // Operators are tested before ranges, since (< d) also has the two-atom shape that
    // `range_ends` accepts.
    if (items.size() == 2 && items[0].is_atom() && items[1].is_atom()) {
        if (std::optional<t> bound = date_bound(items[0].text(), items[1])) {
            return *bound;
        }
    }
    if (auto ends = range_ends(items)) {
        // A shape that holds no dates may still be a constructor, as (On d).
        try {
            // The ends stay in the order written. A reversed pair is accepted but selects no date,
            // as no date is both on or after the later day and on or before the earlier one.
            return Between{plinth::Date::t_of_sexp(ends->first),
                           plinth::Date::t_of_sexp(ends->second)};
        } catch (const std::exception&) {
        }
    }
    // Also reached when a range's dates do not parse, so the error then reported is the
    // constructor form's.
    return generated_date_selector.of_sexp(s);
}

bool Date_selector::eval(const t& selector, const plinth::Date::t& date) {
    return std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, GT>) {
                return date > c.date;
            } else if constexpr (std::is_same_v<C, LT>) {
                return date < c.date;
            } else if constexpr (std::is_same_v<C, Between>) {
                // Both ends belong to the range, unlike the strict comparisons above.
                return c.low <= date && date <= c.high;
            } else {
                return date == c.date;
            }
        },
        selector);
}

String_selector::Regexp::t::t() : compiled_(empty_pattern()) {}

// `pattern` comes without the enclosing slashes and is kept as the text beside its compiled form.
// A pattern that does not compile raises `Regex::Error`.
String_selector::Regexp::t String_selector::Regexp::of_regexp(std::string_view pattern) {
    return t(std::string(pattern), Regex::create(pattern));
}

// The regexp may match anywhere in `s`: /b/ selects "abc". Selecting whole strings only takes
// anchors in the pattern.
bool String_selector::Regexp::matches(const t& re, std::string_view s) {
    return Regex::matches(re.compiled(), s);
}

const std::string& String_selector::Regexp::to_string(const t& re) {
    return re.text();
}

const Regex::t& String_selector::Regexp::to_regexp(const t& re) {
    return re.compiled();
}

String_selector::Regexp::t String_selector::Regexp::t_of_sexp(const Sexp::t& s, parenlib::tag<t>) {
    if (!s.is_atom()) {
        Conv::of_sexp_error("expected Atom", s);
    }
    const std::string& a = s.text();
    // The size test rejects a lone "/", whose single character would otherwise pass as both the
    // opening and the closing slash.
    if (a.size() < 2 || a.front() != '/' || a.back() != '/') {
        Conv::of_sexp_error("expected string bounded with / on both sides", s);
    }
    // Only the outer slashes are dropped, so "/a/b/" (size 5) takes 3 characters from index 1 and
    // gives "a/b"; inner slashes need no escape.
    return of_regexp(std::string_view(a).substr(1, a.size() - 2));
}

// Puts back the slashes that `t_of_sexp` removed, so the printed form can be read again.
Sexp::t String_selector::Regexp::sexp_of_t(const t& re) {
    return Sexp::atom("/" + re.text() + "/");
}

String_selector::t String_selector::t_of_sexp(const Sexp::t& s) {
    std::exception_ptr short_hand_error;
    try {
        return string_short_hand(s);
    } catch (...) {
        // Held rather than rethrown, because input the short-hand refuses may still be a valid
        // constructor form. Catching everything includes the `Regex::Error` of a bad pattern.
        short_hand_error = std::current_exception();
    }
    // The short-hand's error is the one to report when the constructor form fails too.
    try {
        return generated_string_selector.of_sexp(s);
    } catch (...) {
        std::rethrow_exception(short_hand_error);
    }
}

bool String_selector::eval(const t& selector, std::string_view s) {
    return std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Equal>) {
                // Literals compare as whole strings, byte for byte. One equal entry is enough, and
                // an empty list selects nothing.
                return std::find(c.strings.begin(), c.strings.end(), s) != c.strings.end();
            } else if constexpr (std::is_same_v<C, Matches>) {
                return std::any_of(c.regexps.begin(), c.regexps.end(),
                                   [&](const Regexp::t& re) { return Regexp::matches(re, s); });
            } else {
                // Items are tried in order and the first hit ends the search, so later regexps are
                // not run.
                return std::any_of(c.items.begin(), c.items.end(), [&](const item& i) {
                    if (const Literal* l = std::get_if<Literal>(&i)) {
                        return l->text == s;
                    }
                    return Regexp::matches(std::get<Regexp_item>(i).regexp, s);
                });
            }
        },
        selector);
}

String_list_selector::t String_list_selector::t_of_sexp(const Sexp::t& s) {
    // A bare atom stands for a list of one, so a single string needs no parentheses.
    if (s.is_atom()) {
        return {s.text()};
    }
    return Conv::list_of_sexp(Conv::string_of_sexp, s);
}

// Writes a list even for one string, so a selector read from the atom a is printed as (a), which
// reads back to the same value.
Sexp::t String_list_selector::sexp_of_t(const t& strings) {
    return Conv::sexp_of_list(Conv::sexp_of_string, strings);
}

// Exact comparison only: a string such as "/a/" is not treated as a regexp here.
bool String_list_selector::eval(const t& strings, std::string_view s) {
    return std::find(strings.begin(), strings.end(), s) != strings.end();
}

}  // namespace plinth_extended::Selector
