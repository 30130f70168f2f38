/*
 * Prints, compares and abridges S-expressions. Comparison builds a flat vector of difference nodes
 * linked by index, which the line printer then walks from its root. A summary first wraps the
 * target node in markers, then elides the marked tree by each node's distance from the target, and
 * for a size limit searches for a distance budget whose result fits. The tree walks keep their own
 * stacks of frames instead of recursing, so deep nesting does not use up the call stack. A frame
 * reference must not be used after a push, since the vector may move its frames.
 */
#include "base/plinth/extended/lib/text/extended_sexp.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/io/search.hpp"

namespace plinth_extended::Extended_sexp {

using sexp = parenlib::Sexp::t;

// The prefix follows each newline, so "a\nb" gives ";; a\n;; b\n", and a text that ends in a
// newline gets one more line holding only the prefix. Empty text gives a single such line.
std::string comment(std::string_view text) {
    std::string out = ";; ";
    for (char c : text) {
        out += c;
        if (c == '\n') {
            out += ";; ";
        }
    }
    out += '\n';
    return out;
}

namespace {

// Needs a list. The empty list counts as all atoms.
bool all_atoms(const sexp& s) {
    return std::all_of(s.items().begin(), s.items().end(),
                       [](const sexp& x) { return x.is_atom(); });
}

}  // namespace

// Each frame is an open list and the index of its next element. `emit` prints an atom at once, but
// for a list it only opens the box and pushes a frame; the loop prints the elements and closes the
// box when they run out.
void pp_hum_(parenlib::Pretty::t& engine, const sexp& s) {
    using box_kind = parenlib::Pretty::t::box_kind;
    struct frame {
        const sexp* list;
        std::size_t next;
    };
    std::vector<frame> stack;
    auto emit = [&](const sexp& x) {
        if (x.is_atom()) {
            parenlib::Sexp::pp_maybe_esc_str(engine, x.text());
            return;
        }
        engine.open_box(2, all_atoms(x) ? box_kind::packing : box_kind::all);
        engine.text("(");
        stack.push_back({&x, 0});
    };
    emit(s);
    while (!stack.empty()) {
        frame& f = stack.back();
        const auto& items = f.list->items();
        if (f.next == items.size()) {
            engine.text(")");
            engine.close_box();
            stack.pop_back();
            continue;
        }
        // The break goes before each element but the first, so none follows "(" or precedes ")".
        if (f.next > 0) {
            engine.brk();
        }
        // `next` is advanced before the call because `emit` may push and leave `f` dangling.
        emit(items[f.next++]);
    }
}

Pp::t format(const sexp& s) {
    // Post-order: a list's document is built once its elements' are.
    struct frame {
        const sexp* list;
        std::size_t next;
        Pp::t elements;
    };
    auto atom_doc = [](const sexp& x) { return Pp::text(parenlib::Sexp::maybe_esc_str(x.text())); };
    if (s.is_atom()) {
        return atom_doc(s);
    }
    std::vector<frame> stack;
    stack.push_back({&s, 0, Pp::empty()});
    // Carries a finished document from an atom or a popped list to the frame that holds it; after
    // the last pop it is the document of the whole.
    std::optional<Pp::t> done;
    while (!stack.empty()) {
        frame& f = stack.back();
        const auto& items = f.list->items();
        if (done) {
            // `next` already counts the finished element, so 1 means the first, which replaces the
            // empty placeholder instead of being joined to it by a break.
            f.elements = f.next == 1 ? *done : Pp::cat_break(f.elements, *done);
            done.reset();
        }
        if (f.next == items.size()) {
            const Pp::t body =
                Pp::cat(Pp::cat(Pp::text("("), Pp::nest(2, f.elements)), Pp::text(")"));
            done = all_atoms(*f.list) ? Pp::fgrp(body) : Pp::agrp(body);
            stack.pop_back();
            continue;
        }
        const sexp& x = items[f.next++];
        if (x.is_atom()) {
            done = atom_doc(x);
        } else {
            stack.push_back({&x, 0, Pp::empty()});
        }
    }
    return *done;
}

std::string to_string_hum_(const sexp& s) {
    return Pp::to_string(Pp::agrp(format(s)), {.width = 80});
}

namespace Diff {

namespace {

// Needs a list. An empty list is no record, and repeated field names are not ruled out.
bool is_record(const sexp& s) {
    return !s.items().empty() && std::all_of(s.items().begin(), s.items().end(), [](const sexp& x) {
        return x.is_list() && x.items().size() == 2 && x.items()[0].is_atom();
    });
}

// One step of the comparison: two values to compare (under a field name or not), or a field
// present on one side only.
struct task {
    kind k;  // different: compare; only_in_first / only_in_second: a lone field
    sexp first;
    sexp second;
    std::optional<std::string> name;
};

// The pointers refer to elements of `record`, which must outlive them. The stable sort keeps
// fields of the same name in their original order.
std::vector<const sexp*> sorted_fields(const sexp& record) {
    std::vector<const sexp*> fields;
    for (const sexp& f : record.items()) {
        fields.push_back(&f);
    }
    std::stable_sort(fields.begin(), fields.end(), [](const sexp* a, const sexp* b) {
        return a->items()[0].text() < b->items()[0].text();
    });
    return fields;
}

// Merges the two sorted field lists. With (a 1) (c 2) against (b 3) (c 4), a is only in the first,
// b only in the second, and the values 2 and 4 are compared under the name c. Repeated names pair
// up in order, and those left over count as present on one side only.
std::vector<task> record_tasks(const sexp& first, const sexp& second) {
    const auto a = sorted_fields(first);
    const auto b = sorted_fields(second);
    std::vector<task> tasks;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        // The end tests come first, so neither list is indexed past its last field.
        if (j == b.size() || (i < a.size() && a[i]->items()[0].text() < b[j]->items()[0].text())) {
            tasks.push_back({kind::Only_in_first, *a[i++], {}, std::nullopt});
        } else if (i == a.size() || b[j]->items()[0].text() < a[i]->items()[0].text()) {
            tasks.push_back({kind::Only_in_second, *b[j++], {}, std::nullopt});
        } else {
            tasks.push_back(
                {kind::Different, a[i]->items()[1], b[j]->items()[1], a[i]->items()[0].text()});
            ++i;
            ++j;
        }
    }
    return tasks;
}

}  // namespace

std::optional<t> of_sexps(const sexp& first, const sexp& second) {
    Diff::t d;
    // Nodes are referred to by index because adding one may move the vector.
    auto add = [&](node n) {
        d.nodes.push_back(std::move(n));
        return d.nodes.size() - 1;
    };
    struct frame {
        std::size_t node;  // the list or record node collecting the children
        std::vector<task> tasks;
        std::size_t next;
        std::optional<std::string> name;  // the field the frame compares, if any
    };
    // The root frame collects the one top-level result in a list node it then drops.
    std::vector<frame> stack;
    // Node 0 is the root frame's list. Its frame has a single task, so it gets at most one child.
    stack.push_back({add({kind::List, {}, {}, {}, {}}),
                     {{kind::Different, first, second, std::nullopt}},
                     0,
                     std::nullopt});
    // For a named value the child is first wrapped in a `Field_diff` node, so the name is recorded
    // only where a difference exists.
    auto attach = [&](std::size_t parent, std::optional<std::string> name, std::size_t child) {
        if (name) {
            child = add({kind::Field_diff, {}, {}, std::move(*name), {child}});
        }
        d.nodes[parent].children.push_back(child);
    };
    while (true) {
        frame& f = stack.back();
        if (f.next == f.tasks.size()) {
            if (stack.size() == 1) {
                break;
            }
            // The node index and the name are taken out before the pop destroys the frame.
            const std::size_t n = f.node;
            std::optional<std::string> name = std::move(f.name);
            stack.pop_back();
            // A list or record whose children all turned out equal is not attached. Its node stays
            // in the vector, but nothing links to it.
            if (!d.nodes[n].children.empty()) {
                attach(stack.back().node, std::move(name), n);
            }
            continue;
        }
        // The task is moved out and the parent index copied, because the pushes below may
        // invalidate `f`.
        task tk = std::move(f.tasks[f.next++]);
        const std::size_t parent = f.node;
        if (tk.k != kind::Different) {
            attach(parent, std::nullopt, add({tk.k, std::move(tk.first), {}, {}, {}}));
            continue;
        }
        const sexp& a = tk.first;
        const sexp& b = tk.second;
        if (a.is_atom() && b.is_atom()) {
            if (a.text() != b.text()) {
                attach(parent, std::move(tk.name), add({kind::Different, a, b, {}, {}}));
            }
        } else if (a.is_atom() || b.is_atom()) {
            attach(parent, std::move(tk.name), add({kind::Different, a, b, {}, {}}));
        } else if (a.items().empty() && b.items().empty()) {
            // equal
        } else if (is_record(a) && is_record(b)) {
            std::vector<task> tasks = record_tasks(a, b);
            stack.push_back(
                {add({kind::Record, {}, {}, {}, {}}), std::move(tasks), 0, std::move(tk.name)});
        } else if (a.items().size() == b.items().size()) {
            // Lists of one length are compared position by position. Lists of different lengths
            // are not aligned: (a b) against (a b c) is reported as one difference of the whole
            // values.
            std::vector<task> tasks;
            for (std::size_t i = 0; i < a.items().size(); ++i) {
                tasks.push_back({kind::Different, a.items()[i], b.items()[i], std::nullopt});
            }
            stack.push_back(
                {add({kind::List, {}, {}, {}, {}}), std::move(tasks), 0, std::move(tk.name)});
        } else {
            attach(parent, std::move(tk.name), add({kind::Different, a, b, {}, {}}));
        }
    }
    if (d.nodes[0].children.empty()) {
        return std::nullopt;
    }
    d.root = d.nodes[0].children[0];
    return d;
}

void print(const t& d, std::FILE* oc) {
    auto line = [&](int64_t depth, std::string_view mark, std::string_view text) {
        std::string out(mark);
        // The mark is padded to the depth, then one space follows. At depth 3 "+" becomes "+" and
        // two spaces before that space, so the text starts in column 4, counting from 0, with or
        // without a mark.
        if (static_cast<int64_t>(out.size()) < depth) {
            out.resize(static_cast<std::size_t>(depth), ' ');
        }
        out += ' ';
        out += text;
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), oc);
        std::fflush(oc);
    };
    // A node to print at a depth, or the closing line of a list.
    struct item {
        std::size_t node;
        int64_t depth;
        bool close;
    };
    std::vector<item> stack{{d.root, 0, false}};
    auto push_children = [&](const node& n, int64_t depth) {
        // Pushed in reverse so that the first child is popped, and printed, first.
        for (auto c = n.children.rbegin(); c != n.children.rend(); ++c) {
            stack.push_back({*c, depth, false});
        }
    };
    while (!stack.empty()) {
        const item it = stack.back();
        stack.pop_back();
        if (it.close) {
            line(it.depth, "", ")");
            continue;
        }
        const node& n = d.nodes[it.node];
        switch (n.k) {
        case kind::Different:
            line(it.depth, "+", parenlib::Sexp::to_string_mach(n.first));
            line(it.depth, "-", parenlib::Sexp::to_string_mach(n.second));
            break;
        case kind::List:
            line(it.depth, "", "(");
            // The closing item goes under the children on the stack, so ")" comes out after all
            // they print.
            stack.push_back({it.node, it.depth, true});
            push_children(n, it.depth + 1);
            break;
        case kind::Record:
            // A record adds no line and no depth of its own; its fields print at the record's
            // depth.
            push_children(n, it.depth);
            break;
        case kind::Only_in_first:
            line(it.depth, "+", parenlib::Sexp::to_string_mach(n.first));
            break;
        case kind::Only_in_second:
            // A lone field is stored in `first` whichever side it came from.
            line(it.depth, "-", parenlib::Sexp::to_string_mach(n.first));
            break;
        case kind::Field_diff:
            line(it.depth, "", n.name);
            push_children(n, it.depth + 1);
            break;
        }
    }
}

}  // namespace Diff

void print_diff(const sexp& first, const sexp& second, std::FILE* oc) {
    if (const auto d = Diff::of_sexps(first, second)) {
        Diff::print(*d, oc);
    }
}

namespace {

// One shared atom, recognised below with `same_node`, so "..." in the input is not taken for an
// elision by its text.
const sexp& elision() {
    static const sexp atom = parenlib::Sexp::atom("...");
    return atom;
}

// Atom lengths plus 2 a list.
int64_t sexp_size(const sexp& s) {
    // (ab (c)) counts 2 + 2 for the outer list and its atom and 2 + 1 for the inner ones, 7 in
    // all. Spaces between elements are not counted.
    int64_t total = 0;
    std::vector<const sexp*> stack{&s};
    while (!stack.empty()) {
        const sexp* x = stack.back();
        stack.pop_back();
        if (x->is_atom()) {
            total += static_cast<int64_t>(x->text().size());
            continue;
        }
        total += 2;
        for (const sexp& c : x->items()) {
            stack.push_back(&c);
        }
    }
    return total;
}

// The marked S-expression elided at budget `n`; `on_path` holds the child indexes from the
// root to the target inside its marker list.
sexp elide(const sexp& marked, const std::vector<int64_t>& on_path, int64_t n) {
    const auto steps = static_cast<int64_t>(on_path.size());
    struct frame {
        const sexp* list;
        int64_t distance;
        int64_t depth;  // on the path: its depth; off the path: -1
        std::size_t next;
        std::vector<sexp> out;
    };
    // A node's distance from the target, from its parent's frame.
    auto child_distance = [&](const frame& p, int64_t i) {
        // Holds for lists strictly above the target. The child on the path is one step nearer than
        // its parent; a sibling pays for its offset from that child or from the list's start,
        // whichever is less. With 2 steps and the path through child 5 of the root, child 5 is at
        // 1, child 0 at 0 + 1 + 1 = 2 and child 3 at 2 + 1 + 1 = 4.
        if (p.depth >= 0 && p.depth < steps) {
            const int64_t j = on_path[static_cast<std::size_t>(p.depth)];
            if (i == j) {
                return steps - p.depth - 1;
            }
            return std::min(std::abs(j - i), i) + (steps - p.depth - 1) + 1;
        }
        // Inside the target or off the path, distance grows by one a level plus the position,
        // capped at 3, so later elements of a long list are all equally far.
        return std::min<int64_t>(3, i) + p.distance + 1;
    };
    auto child_depth = [&](const frame& p, int64_t i) -> int64_t {
        return p.depth >= 0 && p.depth < steps && on_path[static_cast<std::size_t>(p.depth)] == i
                   ? p.depth + 1
                   : -1;
    };
    auto keep_atom = [&](const sexp& a, int64_t distance) {
        const auto len = static_cast<double>(a.text().size());
        // The first three characters, the length of "...", are free and each further ten cost one
        // step: a 23-character atom at distance 1 needs n above 3.
        return static_cast<double>(n) > std::max(len - 3.0, 0.0) / 10.0 + distance;
    };
    auto list_elided = [&](int64_t distance) { return n <= 1 || distance >= n; };
    const int64_t root_distance = steps;
    if (marked.is_atom()) {
        return keep_atom(marked, root_distance) ? marked : elision();
    }
    if (list_elided(root_distance)) {
        return elision();
    }
    std::vector<frame> stack;
    stack.push_back({&marked, root_distance, 0, 0, {}});
    std::optional<sexp> done;
    auto add = [](std::vector<sexp>& out, sexp x) {
        // A run of elided neighbours shrinks to a single "...".
        if (x.same_node(elision()) && !out.empty() && out.back().same_node(elision())) {
            return;
        }
        out.push_back(std::move(x));
    };
    while (true) {
        frame& f = stack.back();
        if (done) {
            add(f.out, std::move(*done));
            done.reset();
        }
        const auto& items = f.list->items();
        if (f.next == items.size()) {
            // A list with nothing left but an elision becomes the elision itself, which may then
            // merge with its neighbours in the parent. An empty list that was kept stays empty.
            sexp result = f.out.size() == 1 && f.out[0].same_node(elision())
                              ? elision()
                              : parenlib::Sexp::list(std::move(f.out));
            stack.pop_back();
            if (stack.empty()) {
                return result;
            }
            done = std::move(result);
            continue;
        }
        const auto i = static_cast<int64_t>(f.next++);
        const sexp& x = items[static_cast<std::size_t>(i)];
        const int64_t distance = child_distance(f, i);
        if (x.is_atom()) {
            add(f.out, keep_atom(x, distance) ? x : elision());
        } else if (list_elided(distance)) {
            add(f.out, elision());
        } else {
            const int64_t depth = child_depth(f, i);
            stack.push_back({&x, distance, depth, 0, {}});
        }
    }
}

}  // namespace

sexp summarize(const sexp& s, const sexp& sub_sexp, summary_size budget) {
    const auto found = parenlib::Sexp::search_physical(s, sub_sexp);
    if (!found) {
        throw parenlib::Failure(parenlib::format("Sexp %s not found in sexp %s",
                                                 parenlib::Sexp::to_string_mach(sub_sexp),
                                                 parenlib::Sexp::to_string_mach(s)));
    }
    static const sexp open_marker = parenlib::Sexp::atom("ERROR-->");
    static const sexp close_marker = parenlib::Sexp::atom("<--ERROR");
    const sexp marked = parenlib::Sexp::subst_found(
        s, parenlib::Sexp::list({open_marker, sub_sexp, close_marker}), *found);
    // The target is now element 1 of the marker list, between the two markers, so its path is one
    // step longer.
    std::vector<int64_t> on_path = *found;
    on_path.push_back(1);
    if (budget.k == summary_size::kind::depth) {
        return elide(marked, on_path, budget.n);
    }
    const int64_t limit = budget.n;
    if (sexp_size(s) <= limit) {
        return marked;
    }
    auto too_big = [&](int64_t k) { return sexp_size(elide(marked, on_path, k)) > limit; };
    // `lo` needs no test: at budget 1 each list is elided, and the marked value is a list, so the
    // result is "..." alone.
    int64_t lo = 1;
    std::optional<int64_t> hi;
    while (!hi || *hi != lo + 1) {
        // Doubles until a budget is too big, then halves the gap, keeping `lo` as the last that
        // fitted and `hi` as one that did not. If 5 fits and 6 does not, it tries 2, 4, 8, 6, 5
        // and stops with 5. The doubling ends because the full marked tree is larger than `s`,
        // which already exceeds the limit.
        const int64_t mid = hi ? (lo + *hi) / 2 : 2 * lo;
        if (too_big(mid)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return elide(marked, on_path, lo);
}

}  // namespace plinth_extended::Extended_sexp
