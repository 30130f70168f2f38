/*
 * Finds a node of an S-expression by identity and, given the path to a node, builds a value with
 * that node replaced. The path returned by the search fits the substitution as it stands. Both
 * work in loops over their own vectors, so neither recurses on the nesting depth.
 */
#include "base/sexp/io/search.hpp"

#include "base/sexp/core/exception.hpp"

namespace parenlib::Sexp {

std::optional<path> search_physical(const t& s, const t& contained) {
    if (s.same_node(contained)) {
        return path{};
    }
    // The explicit stack holds, per open list, the index of the element being searched.
    struct frame {
        const elements* items;
        int64_t index;
    };
    std::vector<frame> stack;
    if (s.is_list()) {
        // The index starts at -1 because the loop increments it before each read.
        stack.push_back({&s.items(), -1});
    }
    while (!stack.empty()) {
        frame& f = stack.back();
        ++f.index;
        if (f.index == static_cast<int64_t>(f.items->size())) {
            stack.pop_back();
            continue;
        }
        const t& x = (*f.items)[static_cast<size_t>(f.index)];
        if (x.same_node(contained)) {
            path p;
            p.reserve(stack.size());
            for (const frame& g : stack) {
                p.push_back(g.index);
            }
            return p;
        }
        if (x.is_list()) {
            // This may move the frames and leave f dangling, so f is not used after it.
            stack.push_back({&x.items(), -1});
        }
    }
    return std::nullopt;
}

t subst_found(const t& s, const t& subst, const path& p) {
    // Walk down, checking every step, then rebuild the lists on the path from the bottom up.
    std::vector<const t*> spine{&s};
    for (int64_t index : p) {
        const t& node = *spine.back();
        if (node.is_atom()) {
            throw Failure("Parenlib.Sexp.subst_found: atom when position requested");
        }
        if (index < 0 || index >= static_cast<int64_t>(node.items().size())) {
            throw Failure("Parenlib.Sexp.subst_found: short list when position requested");
        }
        spine.push_back(&node.items()[static_cast<size_t>(index)]);
    }
    t result = subst;
    // For path {0, 0} in ((a) b), k = 1 rebuilds (a) and k = 0 then rebuilds the outer list.
    for (size_t k = p.size(); k-- > 0;) {
        items_t items = spine[k]->items();
        items[static_cast<size_t>(p[k])] = std::move(result);
        result = list(std::move(items));
    }
    return result;
}

}  // namespace parenlib::Sexp
