#pragma once

// A regular expression that can be a field of a stored value: the pattern's text beside its
// compiled form, written and read as the text, compiled once when made or read, ordered by
// the text. Matching searches anywhere in the subject; a pattern carries its own anchors.
// Compile and match failures are `plinth_extended::Regex::Error`.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/plinth/extended/lib/core/regex.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

namespace tolvar::Pcre_rex {

class t {
public:
    explicit t(plinth_extended::Regex::t rex) : rex_(std::move(rex)) {}
    const plinth_extended::Regex::t& rex() const noexcept { return rex_; }

private:
    plinth_extended::Regex::t rex_;
};

// Compiles with no options; Regex::Error when the text does not compile.
t create(std::string_view pattern);
inline const std::string& pattern(const t& x) {
    return plinth_extended::Regex::pattern(x.rex());
}
inline const plinth_extended::Regex::t& rex(const t& x) {
    return x.rex();
}
// A match anywhere in `subject`; Regex::Error when matching fails (the match limit).
bool does_match(const t& x, std::string_view subject);
// By the pattern texts, byte by byte.
int64_t compare(const t& a, const t& b);

// The atom of the text; a list is refused with "expected an atom".
PARENLIB_SEXP_CONVERTERS(t);

}  // namespace tolvar::Pcre_rex
