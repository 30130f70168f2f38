#pragma once

// S-expressions annotated with their source ranges. The annotating parser reads the same
// text as the plain parser and builds two trees at once: the plain value, exactly as the
// plain parser returns it, and an annotated tree whose every node carries the range of its
// text and holds the very plain node it describes (shared, not copied), so that a node that
// a converter rejects can be mapped back to its place in the source.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/parser.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Sexp::Annotated {

// A point in the input: line from 1, column from 0, byte offset.
struct pos {
    int64_t line;
    int64_t col;
    int64_t offset;
    bool operator==(const pos&) const = default;
};

// Where a value begins, and the byte that completed it (the delimiter after an unquoted
// atom, the closing quote of a quoted one, the ")" of a list).
struct range {
    pos start_pos;
    pos end_pos;
    bool operator==(const range&) const = default;
};

namespace detail {
struct node;
}

// An annotated value: an atom or a list, with its range, its annotated children and the
// plain value. A handle: copies share the node. Destruction never recurses on the depth.
class t {
public:
    static t atom(const range& r, Sexp::t sexp);
    static t list(const range& r, std::vector<t> children, Sexp::t sexp);

    bool is_atom() const noexcept;
    const range& get_range() const noexcept;
    const Sexp::t& get_sexp() const noexcept;
    // The annotated elements of a list, in source order; empty for an atom.
    const std::vector<t>& children() const noexcept;
    bool same_node(const t& other) const noexcept { return node_ == other.node_; }

private:
    friend struct detail::node;
    explicit t(std::shared_ptr<detail::node> n) : node_(std::move(n)) {}
    std::shared_ptr<detail::node> node_;
};

inline const Sexp::t& get_sexp(const t& a) noexcept {
    return a.get_sexp();
}
inline const range& get_range(const t& a) noexcept {
    return a.get_range();
}

// The first node, in pre-order (a node before its children, children left to right), whose
// plain value is `s` itself (identity, not equality), or none.
std::optional<t> find_sexp(const t& a, const Sexp::t& s);

using parse_outcome = Parse_outcome::t<t>;

// As `parse_str` and `parse_bigstring`, recording ranges; same grammar, phases, messages
// and counters; a `Parse_error` carries the tag `Annot`.
parse_outcome parse_str_annot(std::string_view str, const parse_options& o = {});
parse_outcome parse_bigstring_annot(const Bigstring::t& buf, const parse_options& o = {});

// A conversion of an annotated value failed: the location "file:line:column" and the
// converter's inner exception.
class Conv_exn : public Exception {
public:
    Conv_exn(std::string location, std::exception_ptr inner)
        : location_(std::move(location)), inner_(std::move(inner)) {}
    const std::string& location() const noexcept { return location_; }
    const std::exception_ptr& inner() const noexcept { return inner_; }

private:
    std::string location_;
    std::exception_ptr inner_;
};

}  // namespace parenlib::Sexp::Annotated
