/*
 * Ranks authorization levels, defines the S-expression converters of three types and builds the
 * usage line of the limits. The line is empty until detail::init has run, and usage_text returns a
 * reference to it.
 */
#include "domain/control/live_query_limits.hpp"

#include <vector>

#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Live_query {

namespace Authorization {
bool check(t a, t b) {
    // The ranks follow the declaration order.
    return static_cast<int>(a) >= static_cast<int>(b);
}
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
}  // namespace Authorization

namespace Gc_target {
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
}  // namespace Gc_target

namespace Increasable_limit {

namespace {
std::string limits_usage_text;
}  // namespace

const std::string& usage_text() {
    return limits_usage_text;
}

void detail::init() {
    using texts = std::vector<std::string>;
    // Inserting at the front reverses the order: the last constructor folded, Max_profit_per_sym,
    // opens the line.
    auto push = [](texts acc, const auto& d) {
        acc.insert(acc.begin(), std::string(d.name));
        return acc;
    };
    auto push_entity = [](texts acc, const auto& d) {
        acc.insert(acc.begin(), std::string(d.name) + " <legal entity>");
        return acc;
    };
    // Functions match constructors by position, so push_entity must stay third, where
    // Max_filled_dollars_by_legal_entity is declared.
    const texts names =
        Constructors::fold(texts{}, push, push, push_entity, push, push, push, push, push);
    limits_usage_text = plinth::String::concat(names, {.sep = "|"});
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace Increasable_limit

}  // namespace tolvar::Live_query
