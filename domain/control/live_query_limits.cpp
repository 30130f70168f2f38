#include "domain/control/live_query_limits.hpp"

#include <vector>

#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv.hpp"

namespace tolvar::Live_query {

namespace Authorization {
bool check(t a, t b) {
    // The ranks follow the declaration order.
    return static_cast<int>(a) >= static_cast<int>(b);
}
parenlib::Sexp::t sexp_of_t(const t& a) {
    return parenlib::derived_sexp_of(a);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Authorization

namespace Gc_target {
parenlib::Sexp::t sexp_of_t(const t& g) {
    return parenlib::derived_sexp_of(g);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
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
    auto push = [](texts acc, const auto& d) {
        acc.insert(acc.begin(), std::string(d.name));
        return acc;
    };
    auto push_entity = [](texts acc, const auto& d) {
        acc.insert(acc.begin(), std::string(d.name) + " <legal entity>");
        return acc;
    };
    const texts names =
        Constructors::fold(texts{}, push, push, push_entity, push, push, push, push, push);
    limits_usage_text = plinth::String::concat(names, {.sep = "|"});
}

parenlib::Sexp::t sexp_of_t(const t& l) {
    return parenlib::derived_sexp_of(l);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace Increasable_limit

}  // namespace tolvar::Live_query
