/*
 * Turns text into identifiers and back. Both readers apply the same check and differ only in the
 * error they raise; they build the value with `t::unchecked` after it passes, since that
 * constructor tests nothing itself.
 */
#include "base/plinth/lib/utility/string_id.hpp"

#include <optional>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::String_id {

namespace {

// The message of the first rule `s` breaks, in the order the rules are tried.
std::optional<std::string> check(std::string_view s) {
    // Tried before the empty test, so " " is reported for its whitespace, while "" strips to
    // itself and falls through to the next rule.
    if (String::strip(s) != s) {
        return parenlib::format(
            "'%s' is not a valid identifier because it has whitespace on the edge", s);
    }
    if (s.empty()) {
        return "Attempt to use empty identifier";
    }
    if (s.find('|') != std::string_view::npos) {
        return "Identifier contains a pipe '|'";
    }
    return std::nullopt;
}

}  // namespace

t of_string(std::string_view s) {
    if (std::optional<std::string> message = check(s)) {
        throw parenlib::Invalid_argument(std::move(*message));
    }
    return t::unchecked(std::string(s));
}

t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    std::string text = parenlib::Conv::string_of_sexp(s);
    if (std::optional<std::string> message = check(text)) {
        // This raises, so the construction below sees only text that passed.
        parenlib::Conv::of_sexp_error(std::move(*message), s);
    }
    return t::unchecked(std::move(text));
}

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::Conv::sexp_of_string(x.text());
}

}  // namespace plinth::String_id
