/*
 * Composes the usage text of anonymous arguments while tracking whether their number is one, fixed
 * or variable. An empty grammar stands for no arguments and passes through the combinators
 * unchanged. The kind decides which combinations are refused.
 */
#include "base/plinth/lib/command/command_anons.hpp"

namespace plinth::Command::Anons::Grammar {

t one(const std::string& name) {
    return usage_kind{name, kind::One};
}

t concat2(const t& a, const t& b) {
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    std::string combined = a->usage + " " + b->usage;
    if (a->kind == kind::Variable) {
        Plinth_printf::failwithf(
            "the grammar %s for anonymous arguments is not supported because there is the "
            "possibility for arguments (%s) following a variable number of arguments (%s).  "
            "Supporting such grammars would complicate the implementation significantly.",
            combined, b->usage, a->usage);
    }
    // Two single arguments A and B give "A B" of kind Fixed, which many then brackets as "[(A B)
    // ...]".
    return usage_kind{combined, b->kind == kind::Variable ? kind::Variable : kind::Fixed};
}

t concat(const std::vector<t>& gs) {
    t out;
    // Folding from the right makes a failure name the whole tail: for A, [B], C it reports [B]
    // followed by C.
    for (auto it = gs.rbegin(); it != gs.rend(); ++it) {
        out = concat2(*it, out);
    }
    return out;
}

t many(const t& g) {
    if (!g) {
        return g;
    }
    switch (g->kind) {
    case kind::One:
        return usage_kind{parenlib::format("[%s ...]", g->usage), kind::Variable};
    case kind::Fixed:
        return usage_kind{parenlib::format("[(%s) ...]", g->usage), kind::Variable};
    case kind::Variable:
        break;
    }
    Plinth_printf::failwithf("iteration of variable-length grammars such as %s is disallowed",
                             g->usage);
}

t maybe(const t& g) {
    if (!g) {
        return g;
    }
    return usage_kind{parenlib::format("[%s]", g->usage), kind::Variable};
}

t ad_hoc(const std::string& usage) {
    // The text is not parsed, so the count is taken as variable and concat2 lets nothing follow
    // it.
    return usage_kind{usage, kind::Variable};
}

std::string usage(const t& g) {
    return g ? g->usage : std::string();
}

}  // namespace plinth::Command::Anons::Grammar
