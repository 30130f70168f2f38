/*
 * Holds a value either directly or through a shared hole. The maker of a record creates a hole,
 * wraps it with `of_hole` and calls `fill` once the value exists; both sides point to the same
 * record, so `get_exn` then finds it.
 */
#pragma once

// A value that is known from the start (`Simple`) or that a named hole will receive later
// (`Hole`), for records that must refer to something created after them.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"

namespace nimbic::Backpatched {

namespace Hole {
template <typename V>
struct record {
    std::string name;
    std::optional<V> value;
};
// Holes are shared: every holder sees the fill.
template <typename V>
using t = std::shared_ptr<record<V>>;

template <typename V>
t<V> create(std::string name) {
    return std::make_shared<record<V>>(record<V>{std::move(name), std::nullopt});
}
template <typename V>
plinth::Or_error::t<plinth::unit> fill(const t<V>& h, V v) {
    // A full hole keeps its first value, and the caller gets an error carrying the hole's name.
    if (h->value) {
        return plinth::Result::Error(plinth::Error::create("attempt to multiply fill", h->name,
                                                           parenlib::Conv::sexp_of_string));
    }
    h->value = std::move(v);
    return plinth::Result::ok_unit;
}
template <typename V>
void empty(const t<V>& h) {
    // Afterwards `fill` succeeds again, and until then `get_exn` raises for every holder.
    h->value.reset();
}
template <typename V, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_v, const t<V>& h) {
    namespace Sexp = parenlib::Sexp;
    // The value is shown as an option: `()` while empty, `(v)` once filled.
    return Sexp::list(
        {Sexp::list({Sexp::atom("name"), Sexp::atom(h->name)}),
         Sexp::list({Sexp::atom("value"),
                     h->value ? Sexp::list({sexp_of_v(*h->value)}) : Sexp::list({})})});
}
}  // namespace Hole

template <typename V>
struct Simple {
    V value;
};
template <typename V>
using t = std::variant<Simple<V>, Hole::t<V>>;

template <typename V>
t<V> create(V v) {
    return Simple<V>{std::move(v)};
}
template <typename V>
t<V> of_hole(Hole::t<V> h) {
    return h;
}
// The reference points into `b` itself or into the shared hole record, so it must not be used
// after that storage is gone or the hole has been emptied.
template <typename V>
const V& get_exn(const t<V>& b) {
    if (const auto* s = std::get_if<Simple<V>>(&b)) {
        return s->value;
    }
    const auto& h = std::get<Hole::t<V>>(b);
    if (!h->value) {
        // `failwithf` raises, so the dereference below is reached only with a value present.
        plinth::Plinth_printf::failwithf("attempt to get %s before filling it", h->name);
    }
    return *h->value;
}
template <typename V, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_v, const t<V>& b) {
    namespace Sexp = parenlib::Sexp;
    if (const auto* s = std::get_if<Simple<V>>(&b)) {
        return Sexp::list({Sexp::atom("Simple"), sexp_of_v(s->value)});
    }
    return Sexp::list({Sexp::atom("Hole"), Hole::sexp_of_t(sexp_of_v, std::get<Hole::t<V>>(b))});
}

}  // namespace nimbic::Backpatched
