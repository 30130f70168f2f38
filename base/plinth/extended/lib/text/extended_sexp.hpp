#pragma once

// Tools for S-expressions: builders, comments, two human printers (the box engine of the
// human form, and a `Pp` document laid out at 80 columns), a structural difference with a
// line printer, and summaries that show one node of a large S-expression in an elided context.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/extended/lib/text/pp.hpp"
#include "base/sexp/core/pretty.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Extended_sexp {

inline bool is_atom(const parenlib::Sexp::t& s) {
    return s.is_atom();
}
inline bool is_list(const parenlib::Sexp::t& s) {
    return s.is_list();
}
inline parenlib::Sexp::t atom(std::string_view text) {
    return parenlib::Sexp::atom(text);
}
inline parenlib::Sexp::t list(std::vector<parenlib::Sexp::t> items) {
    return parenlib::Sexp::list(std::move(items));
}

// Every line of `text` prefixed by ";; ", each followed by a newline.
std::string comment(std::string_view text);

// The human form on `engine`: lists of atoms pack their elements, other lists break at every
// element or at none; new lines are indented 2 from the opening parenthesis.
void pp_hum_(parenlib::Pretty::t& engine, const parenlib::Sexp::t& s);
// The document of `s`: lists nest their elements by 2; lists of atoms fill lines.
Pp::t format(const parenlib::Sexp::t& s);
// `format` laid out at 80 columns.
std::string to_string_hum_(const parenlib::Sexp::t& s);

namespace Diff {

enum class kind : uint8_t {
    Different,       // first, second
    List,            // children: the differing element pairs, in order
    Record,          // children: field differences, by field name
    Only_in_first,   // first: the (name value) field
    Only_in_second,  // first: the (name value) field
    Field_diff,      // name; children: the one difference of the values
};

struct node {
    kind k;
    parenlib::Sexp::t first;
    parenlib::Sexp::t second;
    std::string name;
    std::vector<std::size_t> children;
};

// The nodes live in one vector, so neither building nor dropping a difference recurses.
struct t {
    std::vector<node> nodes;
    std::size_t root = 0;
};

// None when `first` and `second` are equal, records compared field by field whatever their
// order.
std::optional<t> of_sexps(const parenlib::Sexp::t& first, const parenlib::Sexp::t& second);
// One line a part, each flushed: what comes from the first argument is marked "+", from the
// second "-".
void print(const t& d, std::FILE* oc = stdout);

}  // namespace Diff

// Prints the difference of `first` and `second`, if any.
void print_diff(const parenlib::Sexp::t& first, const parenlib::Sexp::t& second,
                std::FILE* oc = stdout);

// The budget of a summary: `string` limits its printed size, `depth` is a neighbourhood width.
struct summary_size {
    enum class kind : uint8_t { string, depth };
    kind k;
    int64_t n;
};

// `s` with `sub_sexp` (a node of `s` itself, not an equal copy) wrapped in ERROR--> ... <--ERROR
// and the parts far from it replaced by "...". Raises Failure when `sub_sexp` is not a node
// of `s`.
parenlib::Sexp::t summarize(const parenlib::Sexp::t& s, const parenlib::Sexp::t& sub_sexp,
                            summary_size budget);

}  // namespace plinth_extended::Extended_sexp
