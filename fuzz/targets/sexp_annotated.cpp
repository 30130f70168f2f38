// The annotating parser: value after value it ends as the plain parser does (the same plain
// value, position, phase or error, the error tagged `Annot`); every node's plain value is the
// very element of its parent's plain list and is found again by `find_sexp`; every range lies
// within the input, at the line and column of its offset, starting and ending on the bytes
// that begin and complete its value; the byte-buffer parser annotates alike; and a parse cut
// into chunks gives the same lines and columns, with offsets taken within the chunk at hand.
#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/sexp/core/annotated.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/parse_error.hpp"
#include "base/sexp/core/parser.hpp"
#include "base/sexp/core/printer.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Sexp = parenlib::Sexp;
namespace Annotated = parenlib::Sexp::Annotated;

// Line and column of each offset of the input, as the parser counts them: every line feed
// starts a new line.
struct sexp_annotated_lines {
    explicit sexp_annotated_lines(std::string_view input) {
        int64_t line = 1;
        int64_t col = 0;
        for (char c : input) {
            at.push_back({line, col, static_cast<int64_t>(at.size())});
            if (c == '\n') {
                ++line;
                col = 0;
            } else {
                ++col;
            }
        }
    }
    std::vector<Annotated::pos> at;
};

bool sexp_annotated_delimiter(char c) {
    return std::string_view(" \t\f\n\r()\";").find(c) != std::string_view::npos;
}

// The nodes of a tree, a node before its children, children left to right.
std::vector<Annotated::t> sexp_annotated_preorder(const Annotated::t& root) {
    std::vector<Annotated::t> order;
    std::vector<Annotated::t> stack{root};
    while (!stack.empty()) {
        Annotated::t x = stack.back();
        stack.pop_back();
        order.push_back(x);
        const std::vector<Annotated::t>& cs = x.children();
        stack.insert(stack.end(), cs.rbegin(), cs.rend());
    }
    return order;
}

// The shape of one node and its range, as the input places it.
void sexp_annotated_check_node(const Annotated::t& x, std::string_view input,
                               const sexp_annotated_lines& lines) {
    const Annotated::range& r = x.get_range();
    const int64_t size = static_cast<int64_t>(input.size());
    fuzz::require(0 <= r.start_pos.offset && r.start_pos.offset <= r.end_pos.offset &&
                      r.end_pos.offset < size,
                  "a range lies within the input");
    const char first = input[static_cast<std::size_t>(r.start_pos.offset)];
    const char last = input[static_cast<std::size_t>(r.end_pos.offset)];
    Annotated::pos start = lines.at[static_cast<std::size_t>(r.start_pos.offset)];
    if (x.is_atom()) {
        fuzz::require(x.get_sexp().is_atom() && x.children().empty(),
                      "an atom node holds a plain atom");
        fuzz::require(sexp_annotated_delimiter(last), "an atom ends at its delimiter");
        // A quoted atom that begins a new element starts a column past its quote; one right
        // after an unquoted atom starts at the byte after the quote, so it starts on a quote
        // only when it is empty and so ends where it starts.
        if (first == '"' && r.end_pos.offset > r.start_pos.offset) {
            ++start.col;
        }
    } else {
        fuzz::require(first == '(' && last == ')', "a list runs from its '(' to its ')'");
        const Sexp::elements& plain = x.get_sexp().items();
        const std::vector<Annotated::t>& cs = x.children();
        fuzz::require(x.get_sexp().is_list() && plain.size() == cs.size(),
                      "a list node holds a plain list of its children's length");
        int64_t from = r.start_pos.offset + 1;
        for (std::size_t i = 0; i < cs.size(); ++i) {
            fuzz::require(plain[i].same_node(cs[i].get_sexp()),
                          "a list's plain elements are its children's very plain values");
            const Annotated::range& c = cs[i].get_range();
            fuzz::require(from <= c.start_pos.offset && c.end_pos.offset <= r.end_pos.offset,
                          "children lie in order within their list");
            from = c.end_pos.offset;
        }
    }
    fuzz::require(r.start_pos == start, "a value starts at the line and column of its offset");
    fuzz::require(r.end_pos == lines.at[static_cast<std::size_t>(r.end_pos.offset)],
                  "a value ends at the line and column of its offset");
}

void sexp_annotated_check_tree(const Annotated::t& root, std::string_view input,
                               const sexp_annotated_lines& lines) {
    const std::vector<Annotated::t> nodes = sexp_annotated_preorder(root);
    for (const Annotated::t& x : nodes) {
        sexp_annotated_check_node(x, input, lines);
    }
    // `find_sexp` walks the tree, so only a few nodes are looked up: the first and the last.
    constexpr std::size_t looked_up = 8;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i == looked_up && nodes.size() > 2 * looked_up) {
            i = nodes.size() - looked_up;
        }
        std::optional<Annotated::t> found = Annotated::find_sexp(root, nodes[i].get_sexp());
        fuzz::require(found && found->same_node(nodes[i]), "find_sexp finds each node itself");
    }
    fuzz::require(!Annotated::find_sexp(root, Sexp::list({})),
                  "find_sexp finds no value built elsewhere");
}

// Reads the values of `input` one after the other with both parsers, each with its own
// position record, until one stops or fails; both must end alike.
void sexp_annotated_read_all(std::string_view input, const sexp_annotated_lines& lines) {
    Sexp::Parse_pos::t plain_pos;
    Sexp::Parse_pos::t annot_pos;
    for (;;) {
        Sexp::parse_outcome plain;
        try {
            plain = Sexp::parse_str(input, {.parse_pos = &plain_pos});
        } catch (const Sexp::Parse_error& e) {
            try {
                Annotated::parse_str_annot(input, {.parse_pos = &annot_pos});
            } catch (const Sexp::Parse_error& a) {
                fuzz::require(a.location() == e.location() && a.err_msg() == e.err_msg() &&
                                  a.state().position == e.state().position,
                              "the annotating parser fails as the plain one does");
                fuzz::require(a.state().tag == Sexp::Parser_kind::Annot &&
                                  e.state().tag == Sexp::Parser_kind::Sexp,
                              "a parse error carries its parser's tag");
                return;
            }
            fuzz::fail("the annotating parser fails as the plain one does");
        }
        Annotated::parse_outcome annot =
            Annotated::parse_str_annot(input, {.parse_pos = &annot_pos});
        fuzz::require(annot_pos == plain_pos,
                      "the annotating parser keeps the plain one's position");
        if (const auto* p = std::get_if<Sexp::Parse_outcome::Parsed<Sexp::t>>(&plain)) {
            const auto* a = std::get_if<Sexp::Parse_outcome::Parsed<Annotated::t>>(&annot);
            fuzz::require(a != nullptr && a->value.get_sexp() == p->value && a->pos == p->pos,
                          "the annotating parser reads the plain parser's value");
            sexp_annotated_check_tree(a->value, input, lines);
            continue;
        }
        const auto* a = std::get_if<Sexp::Parse_outcome::Needs_more<Annotated::t>>(&annot);
        fuzz::require(a != nullptr &&
                          a->phase ==
                              std::get<Sexp::Parse_outcome::Needs_more<Sexp::t>>(plain).phase,
                      "the annotating parser stops as the plain one does");
        return;
    }
}

// The first value of `input` fed in chunks of `chunk` bytes: each node's range, a node
// before its children, or the error's text. A fresh position's offset stays equal to its
// index, so an offset is the index within the chunk it was taken in.
struct sexp_annotated_first {
    std::vector<Annotated::range> ranges;
    std::string error;
    bool operator==(const sexp_annotated_first&) const = default;
};

sexp_annotated_first sexp_annotated_chunked(std::string_view input, std::size_t chunk,
                                            bool byte_buffer = false) {
    try {
        std::string_view first = input.substr(0, chunk);
        Annotated::parse_outcome outcome =
            byte_buffer ? Annotated::parse_bigstring_annot(parenlib::Bigstring::of_string(first))
                        : Annotated::parse_str_annot(first);
        std::size_t fed = first.size();
        while (auto* stopped =
                   std::get_if<Sexp::Parse_outcome::Needs_more<Annotated::t>>(&outcome)) {
            if (fed == input.size()) {
                return {};
            }
            std::string_view next = input.substr(fed, chunk);
            fed += next.size();
            outcome = stopped->resume(0, static_cast<int64_t>(next.size()), next);
        }
        sexp_annotated_first out;
        for (const Annotated::t& x : sexp_annotated_preorder(
                 std::get<Sexp::Parse_outcome::Parsed<Annotated::t>>(outcome).value)) {
            out.ranges.push_back(x.get_range());
        }
        return out;
    } catch (const Sexp::Parse_error& e) {
        return {{}, e.location() + ": " + e.err_msg()};
    }
}

// `p` of the whole as taken in chunks of `chunk` bytes: the same line and column, the offset
// within its chunk; a place just past a chunk's end (after a quote that ends it) counts in
// that chunk.
bool sexp_annotated_same_place(const Annotated::pos& whole, const Annotated::pos& split,
                               int64_t chunk) {
    const int64_t within = whole.offset % chunk;
    return whole.line == split.line && whole.col == split.col &&
           (split.offset == within || (within == 0 && whole.offset > 0 && split.offset == chunk));
}

void sexp_annotated_check_chunks(std::string_view input) {
    const sexp_annotated_first whole = sexp_annotated_chunked(input, input.size());
    fuzz::require(sexp_annotated_chunked(input, input.size(), true) == whole,
                  "the byte-buffer parser annotates as the string parser does");
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}}) {
        if (chunk >= input.size()) {
            continue;
        }
        const sexp_annotated_first split = sexp_annotated_chunked(input, chunk);
        fuzz::require(split.error == whole.error && split.ranges.size() == whole.ranges.size(),
                      "a chunked annotated parse ends as the whole does");
        const int64_t n = static_cast<int64_t>(chunk);
        for (std::size_t i = 0; i < whole.ranges.size(); ++i) {
            fuzz::require(
                sexp_annotated_same_place(whole.ranges[i].start_pos, split.ranges[i].start_pos,
                                          n) &&
                    sexp_annotated_same_place(whole.ranges[i].end_pos, split.ranges[i].end_pos, n),
                "a chunked annotated parse places each value as the whole does");
        }
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(sexp_annotated) {
    const sexp_annotated_lines lines(input);
    sexp_annotated_read_all(input, lines);
    sexp_annotated_check_chunks(input);
}
