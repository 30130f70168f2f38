#pragma once

// Internal to the layout modules: the two halves every traversal of layout values is made
// of, both with explicit stacks so that no depth of nesting grows the call stack.
//
// `walk` visits a value in text order, as the layout lexer would have produced it:
// `atom`, `list_open` ... `list_close`, `plain_comment`, and `sexp_comment` followed by the
// visits of its comments and of its value.
//
// `assembler` is the inverse: fed those same events (from tokens or from `walk`), it builds a
// value through a `Build` policy, optionally turning absolute positions into relative ones.
// A `Build` has the types `sexp`, `comment` and `item` and the functions `atom`, `list`,
// `of_sexp`, `of_comment`, `plain_comment`, `sexp_comment`, `top_sexp` and `top_comment`.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/layout/type_with_layout.hpp"

namespace parenlib::Type_with_layout::detail {

template <typename Visitor>
class walker {
public:
    explicit walker(Visitor& v) : v_(v) {}

    void run_t(const t& x) {
        work_.emplace_back(&x);
        drain();
    }
    void run_comment(const comment& x) {
        work_.emplace_back(&x);
        drain();
    }
    void run_item(const t_or_comment& x) {
        push_item(x);
        drain();
    }
    void run_list(const List& l) {
        visit_list(l);
        drain();
    }
    void run_sexp_comment(const Sexp_comment& sc) {
        visit_sexp_comment(sc);
        drain();
    }

private:
    struct close {
        const List* list;
    };
    using task = std::variant<const t*, const comment*, close>;

    void push_item(const t_or_comment& x) {
        if (const auto* s = std::get_if<Sexp>(&x)) {
            work_.emplace_back(&s->value);
        } else {
            work_.emplace_back(&std::get<Comment>(x).value);
        }
    }

    void drain() {
        while (!work_.empty()) {
            const task next = work_.back();
            work_.pop_back();
            if (const auto* const* x = std::get_if<const t*>(&next)) {
                visit_t(**x);
            } else if (const auto* const* c = std::get_if<const comment*>(&next)) {
                visit_comment(**c);
            } else {
                v_.list_close(*std::get<close>(next).list);
            }
        }
    }

    void visit_t(const t& x) {
        if (const auto* a = std::get_if<Atom>(&x)) {
            v_.atom(*a);
            return;
        }
        visit_list(std::get<List>(x));
    }

    void visit_list(const List& l) {
        v_.list_open(l);
        work_.emplace_back(close{&l});
        for (auto it = l.items.rbegin(); it != l.items.rend(); ++it) {
            push_item(*it);
        }
    }

    void visit_comment(const comment& c) {
        if (const auto* p = std::get_if<Plain_comment>(&c)) {
            v_.plain_comment(*p);
            return;
        }
        visit_sexp_comment(std::get<Sexp_comment>(c));
    }

    void visit_sexp_comment(const Sexp_comment& sc) {
        v_.sexp_comment(sc);
        work_.emplace_back(&sc.value);
        for (auto it = sc.comments.rbegin(); it != sc.comments.rend(); ++it) {
            work_.emplace_back(&*it);
        }
    }

    Visitor& v_;
    std::vector<task> work_;
};

enum class scheme { absolute, relative };

template <typename Build>
class assembler {
public:
    using sexp_type = typename Build::sexp;
    using comment_type = typename Build::comment;
    using item_type = typename Build::item;

    assembler(Build& b, scheme s) : b_(b), relative_(s == scheme::relative) {}

    bool at_top() const noexcept { return frames_.empty(); }
    bool in_list() const noexcept { return !frames_.empty() && frames_.back().is_list; }

    void atom(const Src_pos::t& p, std::string text, std::optional<std::string> escaped) {
        complete_sexp(b_.atom(place(p), std::move(text), std::move(escaped)));
    }
    void list_open(const Src_pos::t& start) {
        frames_.push_back(frame{true, place(start), {}, {}});
        origins_.push_back(start);
    }
    // Requires: in_list().
    void list_close(const Src_pos::t& end) {
        origins_.pop_back();
        frame f = std::move(frames_.back());
        frames_.pop_back();
        complete_sexp(b_.list(f.pos, std::move(f.items), place(end)));
    }
    void plain_comment(const Src_pos::t& p, std::string text) {
        complete_comment(b_.plain_comment(place(p), std::move(text)));
    }
    void sexp_comment(const Src_pos::t& p) { frames_.push_back(frame{false, place(p), {}, {}}); }

    // The same, as a visitor of `walker`.
    void atom(const Atom& a) { atom(a.pos, a.text, a.escaped); }
    void list_open(const List& l) { list_open(l.start); }
    void list_close(const List& l) { list_close(l.end); }
    void plain_comment(const Plain_comment& c) { plain_comment(c.pos, c.text); }
    void sexp_comment(const Sexp_comment& c) { sexp_comment(c.pos); }

private:
    struct frame {
        bool is_list;  // else a sexp comment waiting for its value
        Src_pos::t pos;
        std::vector<item_type> items;
        std::vector<comment_type> comments;
    };

    Src_pos::t place(const Src_pos::t& p) const {
        if (!relative_) {
            return p;
        }
        return rel(origins_.empty() ? Src_pos::Absolute::first_position : origins_.back(), p);
    }

    void complete_sexp(sexp_type v) {
        if (frames_.empty()) {
            b_.top_sexp(std::move(v));
        } else if (frames_.back().is_list) {
            frames_.back().items.push_back(b_.of_sexp(std::move(v)));
        } else {
            frame f = std::move(frames_.back());
            frames_.pop_back();
            complete_comment(b_.sexp_comment(f.pos, std::move(f.comments), std::move(v)));
        }
    }

    void complete_comment(comment_type c) {
        if (frames_.empty()) {
            b_.top_comment(std::move(c));
        } else if (frames_.back().is_list) {
            frames_.back().items.push_back(b_.of_comment(std::move(c)));
        } else {
            frames_.back().comments.push_back(std::move(c));
        }
    }

    Build& b_;
    bool relative_;
    std::vector<frame> frames_;
    std::vector<Src_pos::t> origins_;  // absolute starts of the open lists
};

// Builds layout values; completed top-level items are collected in `done`.
struct layout_build {
    using sexp = t;
    using comment = Type_with_layout::comment;
    using item = t_or_comment;

    std::vector<t_or_comment> done;

    static t atom(const Src_pos::t& p, std::string text, std::optional<std::string> escaped) {
        return Atom{p, std::move(text), std::move(escaped)};
    }
    static t list(const Src_pos::t& start, std::vector<t_or_comment> items, const Src_pos::t& end) {
        return List(start, std::move(items), end);
    }
    static t_or_comment of_sexp(t v) { return Sexp{std::move(v)}; }
    static t_or_comment of_comment(comment c) { return Comment{std::move(c)}; }
    static comment plain_comment(const Src_pos::t& p, std::string text) {
        return Plain_comment{p, std::move(text)};
    }
    static comment sexp_comment(const Src_pos::t& p, std::vector<comment> comments, t v) {
        return Sexp_comment(p, std::move(comments), std::move(v));
    }
    void top_sexp(t v) { done.push_back(of_sexp(std::move(v))); }
    void top_comment(comment c) { done.push_back(of_comment(std::move(c))); }
};

// Builds plain S-expressions: comments, and the values inside sexp comments, vanish.
// Completed top-level items are collected in `done`, a comment as nothing.
struct forget_build {
    using sexp = parenlib::Sexp::t;
    using comment = std::monostate;
    using item = std::optional<parenlib::Sexp::t>;

    std::vector<item> done;

    static sexp atom(const Src_pos::t&, std::string text, const std::optional<std::string>&) {
        return parenlib::Sexp::atom(std::move(text));
    }
    static sexp list(const Src_pos::t&, std::vector<item> items, const Src_pos::t&) {
        std::vector<sexp> present;
        present.reserve(items.size());
        for (item& x : items) {
            if (x) {
                present.push_back(std::move(*x));
            }
        }
        return parenlib::Sexp::list(std::move(present));
    }
    static item of_sexp(sexp v) { return v; }
    static item of_comment(comment) { return std::nullopt; }
    static comment plain_comment(const Src_pos::t&, const std::string&) { return {}; }
    static comment sexp_comment(const Src_pos::t&, const std::vector<comment>&, const sexp&) {
        return {};
    }
    void top_sexp(sexp v) { done.emplace_back(std::move(v)); }
    void top_comment(comment) { done.emplace_back(std::nullopt); }
};

}  // namespace parenlib::Type_with_layout::detail
