#pragma once

// Textual identifiers: a string that, when made from text or read from an S-expression, is
// non-empty, has no whitespace at either end and holds no '|'. Otherwise it is its text:
// identifiers compare, hash and serialise exactly as their strings do, and the comparison and
// hashing groups are derived from that order and hash.

#include <compare>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::String_id {

class t {
public:
    const std::string& text() const noexcept { return text_; }
    std::strong_ordering operator<=>(const t& o) const { return text_ <=> o.text_; }
    bool operator==(const t& o) const = default;

    // The text as it is, checked by nobody: the binary reader accepts any string.
    static t unchecked(std::string text) { return t(std::move(text)); }

private:
    explicit t(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

inline void hash_fold(Hash::state& s, const t& x) {
    hash_fold(s, x.text());
}

// Invalid text raises Invalid_argument with the first rule it breaks: "'<s>' is not a valid
// identifier because it has whitespace on the edge", "Attempt to use empty identifier",
// "Identifier contains a pipe '|'".
t of_string(std::string_view s);
inline const std::string& to_string(const t& x) {
    return x.text();
}
// The string's reader, then the check; invalid text raises Of_sexp_error with the message and
// the atom.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
parenlib::Sexp::t sexp_of_t(const t& x);

inline int64_t compare(const t& a, const t& b) {
    return String::compare(a.text(), b.text());
}
inline int64_t hash(const t& x) {
    return String::hash(x.text());
}

struct description {
    using t = String_id::t;
    static int compare(const t& a, const t& b) {
        return static_cast<int>(String_id::compare(a, b));
    }
    static int64_t hash(const t& x) { return String_id::hash(x); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return String_id::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return String_id::t_of_sexp(s); }
};
// The comparison and hashing groups; maps, sets, tables and hash sets have binary forms, whose
// keys take the identifier's (string_id_bin.hpp).
PLINTH_COMPARABLE(plinth::Comparable::Make_with_bin_io<description>);
PLINTH_HASHABLE_BINABLE(description);

}  // namespace plinth::String_id
