#pragma once

// A mutable set of keys stored as a prefix tree, where a key is a sequence of parts, which
// renders itself as one regular expression matching exactly the stored keys. `Make<Key>`: Key
// gives `using t` (the key), `Part` (a key description of the parts: `t`, `hash`, `compare`,
// `sexp_of_t`, `t_of_sexp`) and `static void iter(const t&, F)`, calling F on each part from
// the first. The key with no parts cannot be stored.
//
// Walks go level by level without recursion, so a key may be as long as memory allows.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/hashable.hpp"
#include "base/plinth/lib/text/char.hpp"

namespace plinth_extended::Trie {

template <typename Key>
struct Make {
    using Part = plinth::Hashable::Make<typename Key::Part>;
    using key = typename Key::t;
    using part = typename Key::Part::t;

    struct node;
    // Whether a stored key ends with this part here, and what follows it.
    struct entry {
        bool ends = false;
        std::shared_ptr<node> child;
    };
    struct node {
        typename Part::Table::template t<entry> children = Part::Table::template create<entry>();
        node() = default;
        node(const node&) = delete;
        node& operator=(const node&) = delete;
        // Frees the subtree level by level instead of through nested destructors.
        ~node() {
            std::vector<std::shared_ptr<node>> pending;
            take_children(*this, pending);
            while (!pending.empty()) {
                std::shared_ptr<node> n = std::move(pending.back());
                pending.pop_back();
                if (n.use_count() == 1) {
                    take_children(*n, pending);
                }
            }
        }
        static void take_children(node& n, std::vector<std::shared_ptr<node>>& out) {
            plinth::Plinth_hashtbl::iter_vals(n.children,
                                              [&](const entry& e) { out.push_back(e.child); });
            plinth::Plinth_hashtbl::clear(n.children);
        }
    };
    // A trie is its root; movable, not copyable.
    struct t {
        std::unique_ptr<node> root = std::make_unique<node>();
    };

    static t create() { return {}; }
    static bool contains(const t& trie, const key& k);
    static void add(t& trie, const key& k);
    // Afterwards `k` is not contained and every other key still is; branches that lead to no
    // key any more are dropped.
    static void remove(t& trie, const key& k);
    // The regular expression matching exactly the stored keys; groups are "(" ... ")" when
    // `capture_parts`, else "(?:" ... ")". `to_quoted_string` renders one part; one-character
    // renderings of sibling parts are joined into a character class as they are.
    template <typename Q>
    static std::string render_as_regexp(const t& trie, bool capture_parts, Q to_quoted_string);

private:
    // The entries met by `k`'s parts from the root, stopping at the first missing part; the
    // flag says whether every part was found.
    static std::pair<std::vector<std::pair<node*, part>>, bool> walk(const t& trie, const key& k) {
        std::vector<std::pair<node*, part>> steps;
        node* n = trie.root.get();
        bool found = true;
        Key::iter(k, [&](const part& p) {
            if (!found) {
                return;
            }
            const entry* e = plinth::Plinth_hashtbl::find_ptr(n->children, p);
            if (e == nullptr) {
                found = false;
                return;
            }
            steps.emplace_back(n, p);
            n = e->child.get();
        });
        return {std::move(steps), found};
    }
    static const entry& entry_of(const std::pair<node*, part>& step) {
        return *plinth::Plinth_hashtbl::find_ptr(step.first->children, step.second);
    }
};

struct String_key {
    using t = std::string;
    using Part = plinth::Char::description;
    template <typename F>
    static void iter(const t& s, F&& f) {
        for (char c : s) {
            f(c);
        }
    }
};
using String_trie = Make<String_key>;

// ---- implementation ----

template <typename Key>
bool Make<Key>::contains(const t& trie, const key& k) {
    auto [steps, found] = walk(trie, k);
    return found && !steps.empty() && entry_of(steps.back()).ends;
}

template <typename Key>
void Make<Key>::add(t& trie, const key& k) {
    node* n = trie.root.get();
    node* last = nullptr;
    part last_part{};
    Key::iter(k, [&](const part& p) {
        const entry* e = plinth::Plinth_hashtbl::find_ptr(n->children, p);
        if (e == nullptr) {
            plinth::Plinth_hashtbl::set(n->children, p, entry{false, std::make_shared<node>()});
            e = plinth::Plinth_hashtbl::find_ptr(n->children, p);
        }
        last = n;
        last_part = p;
        n = e->child.get();
    });
    if (last != nullptr) {
        entry e = *plinth::Plinth_hashtbl::find_ptr(last->children, last_part);
        e.ends = true;
        plinth::Plinth_hashtbl::set(last->children, last_part, std::move(e));
    }
}

template <typename Key>
void Make<Key>::remove(t& trie, const key& k) {
    auto [steps, found] = walk(trie, k);
    if (!found || steps.empty() || !entry_of(steps.back()).ends) {
        return;
    }
    entry last = entry_of(steps.back());
    if (!plinth::Plinth_hashtbl::is_empty(last.child->children)) {
        // Longer keys go on through this part: only the end mark goes.
        last.ends = false;
        plinth::Plinth_hashtbl::set(steps.back().first->children, steps.back().second,
                                    std::move(last));
        return;
    }
    // Drop the key's branch from the bottom up, as long as a level is left with nothing and
    // no other key ends just above it.
    for (size_t i = steps.size(); i-- > 0;) {
        auto& [n, p] = steps[i];
        plinth::Plinth_hashtbl::remove(n->children, p);
        if (i == 0 || !plinth::Plinth_hashtbl::is_empty(n->children) ||
            entry_of(steps[i - 1]).ends) {
            return;
        }
    }
}

template <typename Key>
template <typename Q>
std::string Make<Key>::render_as_regexp(const t& trie, bool capture_parts, Q to_quoted_string) {
    const std::string open = capture_parts ? "(" : "(?:";
    // One frame per node on the current path: its entries, the next to render, and the
    // texts of those rendered.
    struct frame {
        std::vector<std::pair<part, entry>> entries;
        size_t next = 0;
        std::vector<std::string> alternatives;
    };
    auto frame_of = [](const node& n) {
        return frame{plinth::Plinth_hashtbl::to_alist(n.children), 0, {}};
    };
    // A node: nothing, its one alternative, a class of one-character ones, or a group.
    auto alternation = [&](std::vector<std::string>& alts) -> std::string {
        if (alts.empty()) {
            return "";
        }
        if (alts.size() == 1) {
            return std::move(alts[0]);
        }
        bool all_single = true;
        for (const std::string& a : alts) {
            all_single = all_single && a.size() == 1;
        }
        std::string out = all_single ? "[" : open;
        for (size_t i = 0; i < alts.size(); ++i) {
            if (i > 0 && !all_single) {
                out += '|';
            }
            out += alts[i];
        }
        out += all_single ? "]" : ")";
        return out;
    };
    std::vector<frame> stack;
    stack.push_back(frame_of(*trie.root));
    while (true) {
        frame& top = stack.back();
        if (top.next < top.entries.size()) {
            const node& child = *top.entries[top.next].second.child;
            stack.push_back(frame_of(child));
            continue;
        }
        std::string text = alternation(top.alternatives);
        bool child_has_entries = !top.entries.empty();
        stack.pop_back();
        if (stack.empty()) {
            return text;
        }
        frame& parent = stack.back();
        const auto& [p, e] = parent.entries[parent.next++];
        std::string alt = to_quoted_string(p);
        if (!e.ends) {
            alt += text;
        } else if (child_has_entries) {
            alt += open;
            alt += text;
            alt += ")?";
        }
        parent.alternatives.push_back(std::move(alt));
    }
}

}  // namespace plinth_extended::Trie
