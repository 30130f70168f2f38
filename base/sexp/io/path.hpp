#pragma once

// Addressing one sub-expression of an S-expression by a path such as .config.servers[2] or
// .[0].name, reading it and replacing it. Values are never modified: a replacement rebuilds
// the lists along the path and shares everything else. Every failure is a Failure whose text
// starts with "Path." and the operation's name. Nothing recurses on the path's length.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/core/sexp.hpp"

namespace parenlib::Path {

// Element n (from 0) of a list.
struct Index {
    int64_t n;
    bool operator==(const Index&) const = default;
};
// Argument n (from 0, the tag not counted) of a list headed by the atom `tag`.
struct Tag_arg {
    std::string tag;
    int64_t n;
    bool operator==(const Tag_arg&) const = default;
};
// The second element of the first (key value) pair of a list.
struct Record_field {
    std::string key;
    bool operator==(const Record_field&) const = default;
};
using step = std::variant<Index, Tag_arg, Record_field>;
// The steps from the outermost value inwards; empty addresses the whole value.
using t = std::vector<step>;

// Rebuilds the whole value with the addressed part replaced.
using subst = std::function<Sexp::t(Sexp::t)>;
// The same for a list element: absent removes it, present puts the value in its place.
using subst_opt = std::function<Sexp::t(std::optional<Sexp::t>)>;

// The path of a text: steps ".name", ".[n]" and ".name[n]", a backslash taking the next byte
// literally in a name; "." alone is the empty path. Raises Failure "Path.parse: <reason>" at
// the first offending byte, with reason "path empty", "'.' expected; got '<c>'",
// "double '.'", "EOF after escape", "EOF reading index", "empty index",
// "illegal character in index: <c>", or "index too large" for an index above the native
// int's maximum.
t parse(std::string_view s);

struct path_options {
    // The path; used when given.
    std::optional<t> path = std::nullopt;
    // Otherwise the path's text, parsed; with neither the path is empty.
    std::optional<std::string> str = std::nullopt;
};

// The addressed sub-expression.
Sexp::t get(const Sexp::t& sexp, const path_options& o = {});
// The whole value with the addressed sub-expression replaced by `subst`; with the empty path,
// `subst` itself.
Sexp::t replace(const Sexp::t& sexp, const Sexp::t& subst, const path_options& o = {});
// `replace` with the path given as text.
Sexp::t replace_no_path(std::string_view str, const Sexp::t& sexp, const Sexp::t& subst);

// (substitution, addressed sub-expression). Fails at the first step that cannot be taken.
std::pair<subst, Sexp::t> subst_path(const Sexp::t& sexp, const t& path);
// Element n of a list. Raises "Path.extract_pos: illegal atom: <atom>" or
// "Path.extract_pos: illegal index <n> in: <list>".
std::pair<subst_opt, Sexp::t> extract_pos(int64_t n, const Sexp::t& sexp);
// Argument n of a list headed by the atom `tag`. Raises "Path.extract_match: illegal atom:
// <atom>", "Path.extract_match: illegal index <n> in: <arguments>" or
// "Path.extract_match: unexpected nested list in: <list>".
std::pair<subst_opt, Sexp::t> extract_match(std::string_view tag, int64_t n, const Sexp::t& sexp);
// The value of the first (key value) pair. Raises "Path.extract_rec: illegal atom: <atom>"
// or "Path.extract_rec: key "<key>" not found in: <list>".
std::pair<subst, Sexp::t> extract_rec(std::string_view key, const Sexp::t& sexp);

}  // namespace parenlib::Path
