#pragma once

// Locating a node of an S-expression by identity, and replacing it.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/sexp/core/sexp.hpp"

namespace parenlib::Sexp {

// A path from a value to one of its nodes: the element indexes (from 0) to step through,
// outermost first; the empty path is the value itself.
using path = std::vector<int64_t>;

// The path to the first node, in depth-first left-to-right order, that is `contained`
// itself (identity, not equality), or none.
std::optional<path> search_physical(const t& s, const t& contained);
// A new value with the node at `p` replaced by `subst`; the other nodes are shared with `s`,
// which is unchanged. Raises Failure
// "Parenlib.Sexp.subst_found: atom when position requested" when the path steps into an
// atom, and "Parenlib.Sexp.subst_found: short list when position requested" when an index
// is past the end of a list.
t subst_found(const t& s, const t& subst, const path& p);

}  // namespace parenlib::Sexp
