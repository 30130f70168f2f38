#pragma once

// Three small predicate languages written as S-expressions, read once and then asked value by
// value: dates compared with bounds, strings equal to literals or matching regular
// expressions, and strings in a fixed list. Each reader takes a short-hand and, failing that,
// the constructor form.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/core/regex.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Selector {

namespace Date_selector {
struct GT {
    plinth::Date::t date;
};
struct LT {
    plinth::Date::t date;
};
struct Between {
    plinth::Date::t low;
    plinth::Date::t high;
};
struct On {
    plinth::Date::t date;
};
using t = std::variant<GT, LT, Between, On>;

// A date is `On` it; (< d), (<= d), (> d), (>= d) are bounds; (d1 >< d2), (>< d1 d2) and
// (d1 d2) are `Between`, both ends included; else (GT d), (LT d), (Between d1 d2), (On d).
t t_of_sexp(const parenlib::Sexp::t& s);
bool eval(const t& selector, const plinth::Date::t& date);
}  // namespace Date_selector

namespace String_selector {
namespace Regexp {
// The pattern's text as written between the slashes, and the pattern compiled from it.
class t {
public:
    t(std::string text, Regex::t compiled)
        : text_(std::move(text)), compiled_(std::move(compiled)) {}
    // The empty pattern, which matches every string; the constructor form's reader fills it.
    t();
    const std::string& text() const { return text_; }
    const Regex::t& compiled() const { return compiled_; }

private:
    std::string text_;
    Regex::t compiled_;
};

// Compiled with no options; a bad pattern raises the wrapper's Error.
t of_regexp(std::string_view pattern);
// A match anywhere in `s`.
bool matches(const t& re, std::string_view s);
const std::string& to_string(const t& re);
const Regex::t& to_regexp(const t& re);
// The atom /pattern/: only its first and last bytes are tested for the slashes.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
parenlib::Sexp::t sexp_of_t(const t& re);
}  // namespace Regexp

struct Equal {
    std::vector<std::string> strings;
};
struct Matches {
    std::vector<Regexp::t> regexps;
};
// The items of `Mixed`, tagged `Literal` and `Regexp`.
struct Literal {
    std::string text;
};
struct Regexp_item {
    Regexp::t regexp;
};
using item = std::variant<Literal, Regexp_item>;
constexpr auto describe(parenlib::tag<item>) {
    return parenlib::poly_variant<item>(
        "selector.String_selector.t", parenlib::case_<Literal>("Literal", &Literal::text),
        parenlib::case_<Regexp_item>("Regexp", &Regexp_item::regexp));
}
struct Mixed {
    std::vector<item> items;
};
using t = std::variant<Equal, Matches, Mixed>;

// An atom is a literal, or a pattern when it starts with "/"; a list is `Mixed` of such atoms;
// else (Equal (s ...)), (Matches (/r/ ...)), (Mixed ((Literal s) (Regexp /r/) ...)). When
// both forms fail, the short-hand's error is raised.
t t_of_sexp(const parenlib::Sexp::t& s);
bool eval(const t& selector, std::string_view s);
}  // namespace String_selector

namespace String_list_selector {
using t = std::vector<std::string>;
// An atom is the list of itself.
t t_of_sexp(const parenlib::Sexp::t& s);
parenlib::Sexp::t sexp_of_t(const t& strings);
bool eval(const t& strings, std::string_view s);
}  // namespace String_list_selector

}  // namespace plinth_extended::Selector
