#pragma once

// Documents laid out within a line width: texts, possible line breaks, indentation and groups
// that decide whether their breaks become spaces or new lines. Layout, fitting and release
// walk with explicit stacks, so a document of any size or depth keeps the call stack flat.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plinth_extended::Pp {

namespace detail {
struct node;
}

// An immutable document, shared by its copies.
class t {
public:
    explicit t(std::shared_ptr<detail::node> n) : node_(std::move(n)) {}
    const detail::node& node() const { return *node_; }
    const std::shared_ptr<detail::node>& shared() const { return node_; }

private:
    std::shared_ptr<detail::node> node_;
};

enum class mode { horizontal, vertical, fill, automatic };

t empty();
// `a` then `b`.
t cat(const t& a, const t& b);
// Printed unchanged; its bytes count toward the line width.
t text(std::string_view s);
// A possible line break, printed as `s` when it does not break.
t break_with(std::string_view s);
// break_with " ".
t break_();
// break_with "".
t break_null();
// New lines inside `d` indented `n` further columns.
t nest(int64_t n, const t& d);
// Groups: no break breaks; every break breaks; a break breaks when what follows up to the
// next break does not fit; all or none break, none when the group and what follows up to the
// next break fit.
t hgrp(const t& d);
t vgrp(const t& d);
t agrp(const t& d);
t fgrp(const t& d);

struct layout_options {
    int64_t width = 80;
};
std::string to_string(const t& d, layout_options o = {});
// Writes the laid-out document on `oc`, without a flush.
void to_file(std::FILE* oc, const t& d, layout_options o = {});

// `a`, break_, `b`.
t cat_break(const t& a, const t& b);
// `a`, break_null, `b`.
t cat_break_null(const t& a, const t& b);

// The elements' documents with `sep` between neighbours; empty for no element.
template <typename T, typename F>
t list(const t& sep, F f, const std::vector<T>& elements) {
    t out = empty();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) {
            out = cat(out, sep);
        }
        out = cat(out, f(elements[i]));
    }
    return out;
}
// `list` with "," and break_null between neighbours.
template <typename T, typename F>
t commalist(F f, const std::vector<T>& elements) {
    return list(cat(text(","), break_null()), f, elements);
}

struct block_options {
    int64_t indent = 4;
};
// "{ a; b; c }" when it fits, else "{", one element a line indented, "}".
template <typename T, typename F>
t block(F f, const std::vector<T>& elements, block_options o = {}) {
    return agrp(cat(cat(nest(o.indent, cat(cat(text("{"), break_()),
                                           list(cat(text(";"), break_()), f, elements))),
                        break_()),
                    text("}")));
}

// Groups of the documents, each preceded by a break.
t hlist(const std::vector<t>& docs);
t vlist(const std::vector<t>& docs);
t alist(const std::vector<t>& docs);

namespace Infix {
using Pp::cat;
using Pp::cat_break;
using Pp::cat_break_null;
}  // namespace Infix

}  // namespace plinth_extended::Pp
