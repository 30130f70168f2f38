#pragma once

// Identifiers unique across machines, processes and threads with very high probability: the
// MD5 digest of host name, process id, time and a process-wide counter, written as 36
// characters, lower-case hexadecimal in groups of 8-4-4-4-12 with the digit 3 at position 14.
// An identifier is its text; comparison, hashing, maps, sets, hash tables and the binary form
// are those of strings.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth_extended::Uuid {

using t = std::string;

t create();
inline const std::string& to_string(const t& u) {
    return u;
}
// The text unchanged when its "-"-separated groups have the lengths 8, 4, 4, 4 and 12 (case and
// digits are not checked); else Failure "<text>: not a valid UUID".
t of_string(std::string_view s);

// Any atom, unchecked.
t t_of_sexp(const parenlib::Sexp::t& s);
parenlib::Sexp::t sexp_of_t(const t& u);
// The string's: a length, then the bytes; reading checks nothing.
using Bin_io = wirepack::Binable::S<t>;

// The string order (bytes unsigned) and the string hash.
inline int64_t compare(const t& a, const t& b) {
    return plinth::String::compare(a, b);
}
inline int64_t hash(const t& u) {
    return plinth::String::hash(u);
}
// The string's description with the string's binary converters.
struct binable_description : plinth::String::description, Bin_io {};
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set` (with
// `Bin_io`).
PLINTH_COMPARABLE(plinth::Comparable::Make_binable<binable_description>);
// The string's hashable group: `hashable()`, `Table` and `Hash_set` (with `Bin_io`),
// `Hash_queue` and `Hash_heap`; a table of identifiers is a table of strings.
PLINTH_HASHABLE_BINABLE(::plinth::String::description);

}  // namespace plinth_extended::Uuid
