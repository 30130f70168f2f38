/*
 * Copies, destroys and displays layout values of any depth without one nested call per level.
 * Copies and display forms share one path: a walker visits the value, an assembler gathers the
 * finished parts, and a builder, `layout_build` or `display_build`, makes the result. Destruction
 * and move assignment use `dismantler` instead, which empties children into its own queues before
 * their parents die. The special members of `List` and `Sexp_comment` rest on these two
 * mechanisms, so defaulting one of them can bring the recursion back.
 */
#include "base/sexp/layout/type_with_layout.hpp"

#include "base/sexp/layout/layout_walk.hpp"

namespace parenlib::Type_with_layout {

using detail::layout_build;

namespace {

// Takes every nested list and comment list out of the values handed to it before they are
// destroyed, so each value dies without children and destruction never recurses.
class dismantler {
public:
    // Empty vectors are skipped: they have nothing to take apart, and a value without children
    // then costs no allocation.
    void add(std::vector<t_or_comment>&& items) {
        if (!items.empty()) {
            items_.push_back(std::move(items));
        }
    }
    void add(std::vector<comment>&& comments) {
        if (!comments.empty()) {
            comments_.push_back(std::move(comments));
        }
    }
    // Moving the items out leaves the list empty, so its destructor later finds nothing to do. An
    // atom has no children and is left alone.
    void strip(t& x) {
        if (auto* l = std::get_if<List>(&x)) {
            add(std::move(l->items));
        }
    }
    // The discarded value lies inside the comment itself, not in a vector, so it is stripped at
    // once and only its items are queued.
    void strip(comment& c) {
        if (auto* sc = std::get_if<Sexp_comment>(&c)) {
            add(std::move(sc->comments));
            strip(sc->value);
        }
    }

    // For the list `((a) b)`, the first round holds `(a)` and `b`, queues the items of `(a)`, and
    // lets both die childless; the second round frees `a`. The destructors that run at the end of
    // a round start dismantlers with empty queues, so the call depth stays constant.
    void run() noexcept {
        while (!items_.empty() || !comments_.empty()) {
            if (!items_.empty()) {
                // The vector leaves the queue before its elements are stripped, because `strip`
                // may push to `items_` and reallocate it.
                std::vector<t_or_comment> v = std::move(items_.back());
                items_.pop_back();
                for (t_or_comment& x : v) {
                    if (auto* s = std::get_if<Sexp>(&x)) {
                        strip(s->value);
                    } else {
                        strip(std::get<Comment>(x).value);
                    }
                }
            } else {
                std::vector<comment> v = std::move(comments_.back());
                comments_.pop_back();
                for (comment& c : v) {
                    strip(c);
                }
            }
        }
    }

private:
    std::vector<std::vector<t_or_comment>> items_;
    std::vector<std::vector<comment>> comments_;
};

// The value reached by `walk`, rebuilt from the events of the walk in `scheme`: each part is
// moved into place once, so copying never recurses.
template <typename Walk>
t_or_comment rebuild(detail::scheme scheme, Walk walk) {
    // The assembler refers to the builder and the walker to the assembler, so they are declared in
    // this order. `walk` must complete exactly one top-level item, which is then the front of
    // `done`.
    layout_build b;
    detail::assembler<layout_build> a(b, scheme);
    detail::walker<detail::assembler<layout_build>> w(a);
    walk(w);
    return std::move(b.done.front());
}

// The display form of one value, with `pos` printing every position.
struct display_build {
    using sexp = parenlib::Sexp::t;
    using comment = parenlib::Sexp::t;
    using item = parenlib::Sexp::t;

    parenlib::Sexp::t (*pos)(const Src_pos::t&);
    std::optional<parenlib::Sexp::t> done;

    static sexp tagged(const char* tag, std::vector<sexp> args) {
        args.insert(args.begin(), parenlib::Sexp::atom(tag));
        return parenlib::Sexp::list(std::move(args));
    }

    // `escaped` becomes a list of zero or one atom, which keeps a missing written form distinct
    // from an empty one: `()` against `("")`.
    sexp atom(const Src_pos::t& p, std::string text, std::optional<std::string> escaped) const {
        std::vector<sexp> e;
        if (escaped) {
            e.push_back(parenlib::Sexp::atom(std::move(*escaped)));
        }
        return tagged("Atom",
                      {pos(p), parenlib::Sexp::atom(std::move(text)), parenlib::Sexp::list(e)});
    }
    sexp list(const Src_pos::t& start, std::vector<item> items, const Src_pos::t& end) const {
        return tagged("List", {pos(start), parenlib::Sexp::list(std::move(items)), pos(end)});
    }
    static item of_sexp(sexp v) { return tagged("Sexp", {std::move(v)}); }
    static item of_comment(comment c) { return tagged("Comment", {std::move(c)}); }
    comment plain_comment(const Src_pos::t& p, std::string text) const {
        return tagged("Plain_comment", {pos(p), parenlib::Sexp::atom(std::move(text))});
    }
    comment sexp_comment(const Src_pos::t& p, std::vector<comment> comments, sexp v) const {
        return tagged("Sexp_comment",
                      {pos(p), parenlib::Sexp::list(std::move(comments)), std::move(v)});
    }
    // The finished value is stored without its `Sexp` or `Comment` tag; `display_form` adds that
    // only when the root is a `t_or_comment`.
    void top_sexp(sexp v) { done = std::move(v); }
    void top_comment(comment c) { done = std::move(c); }
};

// The absolute scheme passes positions on as they are stored, so relative values print correctly
// too; only `pos` decides how they look.
template <typename Root>
parenlib::Sexp::t display_form(position_printer pos, const Root& x) {
    display_build b{pos, std::nullopt};
    detail::assembler<display_build> a(b, detail::scheme::absolute);
    detail::walker<detail::assembler<display_build>> w(a);
    if constexpr (std::is_same_v<Root, t>) {
        w.run_t(x);
        return std::move(*b.done);
    } else if constexpr (std::is_same_v<Root, comment>) {
        w.run_comment(x);
        return std::move(*b.done);
    } else {
        w.run_item(x);
        return std::holds_alternative<Sexp>(x) ? display_build::of_sexp(std::move(*b.done))
                                               : display_build::of_comment(std::move(*b.done));
    }
}

}  // namespace

List::List(Src_pos::t start, std::vector<t_or_comment> items, Src_pos::t end)
    : start(start), items(std::move(items)), end(end) {}

// Copying `items` directly would call this constructor again for each nested list. The walk
// instead rebuilds the whole list as one item, and its items are moved out of that.
List::List(const List& other) : start(other.start), end(other.end) {
    if (!other.items.empty()) {
        t_or_comment c = rebuild(detail::scheme::absolute, [&](auto& w) { w.run_list(other); });
        items = std::move(std::get<List>(std::get<Sexp>(c).value).items);
    }
}

// The copy is complete before `*this` changes, so a copy that throws leaves the old value intact,
// and `other` may be an element inside this list.
List& List::operator=(const List& other) {
    if (this != &other) {
        *this = List(other);
    }
    return *this;
}

// `other` may lie inside this list's own items. Moving the vector into `old` keeps its elements
// where they are, so `other` can still be read, and the old items are taken apart only after that.
List& List::operator=(List&& other) noexcept {
    std::vector<t_or_comment> old = std::move(items);
    start = other.start;
    items = std::move(other.items);
    end = other.end;
    dismantler d;
    d.add(std::move(old));
    d.run();
    return *this;
}

// The check is what ends the work for lists that were moved from or already stripped.
List::~List() {
    if (!items.empty()) {
        dismantler d;
        d.add(std::move(items));
        d.run();
    }
}

Sexp_comment::Sexp_comment(Src_pos::t pos, std::vector<comment> comments, t value)
    : pos(pos), comments(std::move(comments)), value(std::move(value)) {}

// `value` starts as a default atom and is replaced once the walk has rebuilt the comment with its
// nested comments.
Sexp_comment::Sexp_comment(const Sexp_comment& other) : pos(other.pos) {
    t_or_comment c = rebuild(detail::scheme::absolute, [&](auto& w) { w.run_sexp_comment(other); });
    auto& sc = std::get<Sexp_comment>(std::get<Comment>(c).value);
    comments = std::move(sc.comments);
    value = std::move(sc.value);
}

Sexp_comment& Sexp_comment::operator=(const Sexp_comment& other) {
    if (this != &other) {
        *this = Sexp_comment(other);
    }
    return *this;
}

// As with lists, `other` may be nested in the old comments or the old value, so both are kept
// alive until its fields have been moved.
Sexp_comment& Sexp_comment::operator=(Sexp_comment&& other) noexcept {
    std::vector<comment> old_comments = std::move(comments);
    t old_value = std::move(value);
    pos = other.pos;
    comments = std::move(other.comments);
    value = std::move(other.value);
    dismantler d;
    d.add(std::move(old_comments));
    d.strip(old_value);
    d.run();
    return *this;
}

Sexp_comment::~Sexp_comment() {
    dismantler d;
    d.add(std::move(comments));
    d.strip(value);
    d.run();
}

// `Make` in the header reaches the walk through these three overloads, which keeps `display_form`
// and its builder private to this file.
parenlib::Sexp::t detail::display(position_printer pos, const t& x) {
    return display_form(pos, x);
}
parenlib::Sexp::t detail::display(position_printer pos, const comment& x) {
    return display_form(pos, x);
}
parenlib::Sexp::t detail::display(position_printer pos, const t_or_comment& x) {
    return display_form(pos, x);
}

using Relative_forms = Make<Src_pos::Relative::sexp_of_t>;
using Absolute_forms = Make<Src_pos::Absolute::sexp_of_t>;

parenlib::Sexp::t of_t(const t& x) {
    return Relative_forms::of_t(x);
}
parenlib::Sexp::t of_comment(const comment& x) {
    return Relative_forms::of_comment(x);
}
parenlib::Sexp::t of_t_or_comment(const t_or_comment& x) {
    return Relative_forms::of_t_or_comment(x);
}

parenlib::Sexp::t Absolute::of_t(const t& x) {
    return Absolute_forms::of_t(x);
}
parenlib::Sexp::t Absolute::of_comment(const comment& x) {
    return Absolute_forms::of_comment(x);
}
parenlib::Sexp::t Absolute::of_t_or_comment(const t_or_comment& x) {
    return Absolute_forms::of_t_or_comment(x);
}

// `x` must hold absolute positions and is not changed. A top-level list from 2:2 to 2:6 with an
// atom at 2:3 becomes 1:1 to 1:5 with the atom at 0:1.
t_or_comment to_relative(const t_or_comment& x) {
    return rebuild(detail::scheme::relative, [&](auto& w) { w.run_item(x); });
}

}  // namespace parenlib::Type_with_layout
