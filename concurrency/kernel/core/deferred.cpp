/*
 * Holds the non-template operations on deferreds, where waiting for a list means one chain of
 * steps in list order.
 */
#include "concurrency/kernel/core/deferred.hpp"

namespace nimbic::Deferred {

const t<unit>& unit_() {
    static const t<unit> u = return_(unit{});
    return u;
}

t<unit> all_ignore(const std::vector<t<unit>>& ds) {
    t<unit> acc = return_(unit{});
    for (const t<unit>& d : ds) {
        // The loop builds the whole chain at once; `d` is captured by copy because the steps run
        // later, when `ds` may be gone.
        acc = Deferred::bind(acc, [d](const unit&) { return d; });
    }
    return acc;
}

parenlib::Sexp::t sexp_of_how(how h) {
    return parenlib::Sexp::atom(h == how::Parallel ? "Parallel" : "Sequential");
}

namespace List {
t<unit> all_unit(std::vector<t<unit>> ds) {
    return Deferred::ignore(
        List::fold(std::move(ds), unit{}, [](const unit&, const t<unit>& d) { return d; }));
}
}  // namespace List

namespace Option {
t<std::optional<unit>> all_ignore(const std::vector<t<std::optional<unit>>>& ds) {
    return detail::monad::all_ignore(ds);
}
}  // namespace Option

}  // namespace nimbic::Deferred
