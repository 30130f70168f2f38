/*
 * Holds the non-template parts of the map: key ids, failures and printing.
 */
#include "base/plinth/lib/utility/univ_map.hpp"

#include <algorithm>
#include <atomic>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Univ_map {

int64_t Key::detail::next_id() {
    // One counter serves keys of every type; `fetch_add` returns the value before the increment,
    // so concurrent callers get different ids, starting at 0.
    static std::atomic<int64_t> counter{0};
    return counter.fetch_add(1);
}

void detail::fail(const char* format, const std::string& name) {
    Plinth_printf::failwithf(format, name);
}

void detail::broken_invariant() {
    throw parenlib::Assert_failure("univ_map", __LINE__, 0);
}

parenlib::Sexp::t sexp_of_t(const t& m) {
    std::vector<std::pair<int64_t, Univ::t>> bound = Plinth_map::to_alist(m.m);
    // The sort must be stable: entries arrive in id order, and that order has to survive among
    // equal names.
    std::stable_sort(bound.begin(), bound.end(), [](const auto& a, const auto& b) {
        return Univ::constr_name(a.second) < Univ::constr_name(b.second);
    });
    std::vector<parenlib::Sexp::t> items;
    for (const auto& [id, u] : bound) {
        items.push_back(
            parenlib::Sexp::list({parenlib::Sexp::atom(Univ::constr_name(u)), Univ::sexp_of_t(u)}));
    }
    return parenlib::Sexp::list(std::move(items));
}

}  // namespace plinth::Univ_map
