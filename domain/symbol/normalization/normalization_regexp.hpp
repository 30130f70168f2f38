#pragma once

// The regular expression of a normalisation predicate: compiled once from its text, which it
// keeps for its forms. It matches a symbol text anchored at the text's start; it need not reach
// the end. Compile and match failures are `plinth_extended::Regex::Error`, never conversion
// errors, so a table loader can tell a bad pattern from a malformed entry.

#include <string>
#include <string_view>

#include "base/plinth/extended/lib/core/regex.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

namespace tolvar::Symbol::Normalization::Table::Regexp {

class t {
public:
    // The empty pattern, for readers that fill a value in place.
    t();
    explicit t(plinth_extended::Regex::t rex) : rex_(std::move(rex)) {}
    const plinth_extended::Regex::t& rex() const noexcept { return rex_; }

private:
    plinth_extended::Regex::t rex_;
};

// Compiles with no options.
t of_string(std::string_view text);
inline const std::string& to_string(const t& r) {
    return plinth_extended::Regex::pattern(r.rex());
}
// Whether `r` matches `subject` from its first byte.
bool matches_at_start(const t& r, std::string_view subject);

// The atom of the text; a list is refused with "Sexpable.Of_stringable.t_of_sexp expected an
// atom, but got a list".
PARENLIB_SEXP_CONVERTERS(t);

}  // namespace tolvar::Symbol::Normalization::Table::Regexp
