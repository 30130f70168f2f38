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
#include <string_view>
#include <vector>

#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/parse_pos.hpp"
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

namespace detail {
// The list node of `children` (in source order): its plain value is the list of the children's
// very plain values.
t list_node(const range& r, std::vector<t> children);
}  // namespace detail

// The first node, in pre-order (a node before its children, children left to right), whose
// plain value is `s` itself (identity, not equality), or none.
std::optional<t> find_sexp(const t& a, const Sexp::t& s);

using parse_outcome = Parse_outcome::t<t>;

// As `parse_str` and `parse_bigstring`, recording ranges; same grammar, phases, messages
// and counters; a `Parse_error` carries the tag `Annot`.
parse_outcome parse_str_annot(std::string_view str, const parse_options& o = {});
parse_outcome parse_bigstring_annot(const Bigstring::t& buf, const parse_options& o = {});

// The open values of an annotating parse: the start positions of the values begun and not yet
// completed (the newest last), and the lists under construction (the innermost last), each
// holding its finished elements in source order.
struct stack {
    std::vector<pos> positions;
    std::vector<std::vector<t>> lists;
};

// The annotating parser's state: the parse position it reads the counters from (the caller's
// record, advanced by the parse), its open values and the bytes of the atom being read.
struct state {
    const Parse_pos::t& position;
    stack open_lists;
    std::string atom_buffer;
};

// A conversion of an annotated value failed: the location "file:line:column" and the
// converter's inner exception.
class Conv_exn : public Exception {
public:
    Conv_exn(std::string location, std::exception_ptr inner)
        : location_(std::move(location)), inner_(std::move(inner)) {}
    const std::string& location() const noexcept { return location_; }
    const std::exception_ptr& inner() const noexcept { return inner_.get(); }

private:
    std::string location_;
    held_exception inner_;
};

}  // namespace parenlib::Sexp::Annotated

namespace parenlib::Sexp {

// The steps by which the annotating parser records positions, for code that builds annotated
// values itself; the parser performs the same steps inline. `i` is the index of a byte in the
// chunk being parsed, read before the byte is consumed.

// The byte offset of index i: `global_offset` + i - `buf_pos`.
inline int64_t get_glob_ofs(const Parse_pos::t& p, int64_t i) noexcept {
    return p.global_offset + i - p.buf_pos;
}
// The point of index i: the position's line and column, and the offset of i.
inline Annotated::pos mk_annot_pos(const Parse_pos::t& p, int64_t i) noexcept {
    return {p.text_line, p.text_char, get_glob_ofs(p, i)};
}
// As `mk_annot_pos`, one column further: the start of a quoted atom is the byte after its quote.
inline Annotated::pos mk_annot_pos1(const Parse_pos::t& p, int64_t i) noexcept {
    return {p.text_line, p.text_char + 1, get_glob_ofs(p, i)};
}
// Pushes `mk_annot_pos` (`mk_annot_pos1`) of i as the start of a new value.
void add_annot_pos(Annotated::state& s, int64_t i);
void add_annot_pos1(Annotated::state& s, int64_t i);
// Pops the newest start and returns the range from it to `mk_annot_pos` of i. Raises
// Assert_failure when no start is open: the parser pushes one for every value it pops.
Annotated::range get_annot_range(Annotated::state& s, int64_t i);
// The atom node of `text` ending at i.
Annotated::t mk_annot_atom(Annotated::state& s, std::string_view text, int64_t i);
// The list node of `children` (in source order) ending at i.
Annotated::t mk_annot_list(Annotated::state& s, std::vector<Annotated::t> children, int64_t i);
// Open values with both stacks empty.
inline Annotated::stack init_annot_pstate() {
    return {};
}

}  // namespace parenlib::Sexp
