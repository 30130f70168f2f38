#pragma once

// The pending timed events of the scheduler in a heap ordered by due time, and the time up to
// which the clock has been advanced (`now`, which only moves forward). Each event keeps its
// heap handle, so removal goes straight to it.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/error.hpp"
#include "base/plinth/lib/heap.hpp"
#include "base/plinth/lib/time.hpp"
#include "base/sexp/conv.hpp"
#include "base/sexp/exn_converter.hpp"
#include "base/sexp/sexp.hpp"
#include "concurrency/kernel/debug.hpp"
#include "concurrency/kernel/kernel_error.hpp"
#include "concurrency/kernel/kernel_object.hpp"

namespace nimbic::Events {

namespace Event {
template <typename V>
struct record final : Kernel_object::t {
    record(plinth::Time::t at, V value) : at(at), value(std::move(value)) {}
    const plinth::Time::t at;
    std::optional<V> value;  // present for the record's whole life but its very end
    std::optional<plinth::Heap::heap_el<Kernel_object::ref<record>>> heap_element;
};
template <typename V>
using t = Kernel_object::ref<record<V>>;

template <typename V>
plinth::Time::t at(const t<V>& e) noexcept {
    return e->at;
}
template <typename V>
const V& value(const t<V>& e) noexcept {
    return *e->value;
}
template <typename V, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<V>& e) {
    namespace Sexp = parenlib::Sexp;
    auto opaque = [](const t<V>&) { return Sexp::atom("<opaque>"); };
    Sexp::t handle = e->heap_element
                         ? Sexp::list({plinth::Heap::sexp_of_heap_el(opaque, *e->heap_element)})
                         : Sexp::list({});
    return Sexp::list({Sexp::list({Sexp::atom("at"), plinth::Time::sexp_of_t(e->at)}),
                       Sexp::list({Sexp::atom("value"), sexp_of_value(*e->value)}),
                       Sexp::list({Sexp::atom("heap_element"), std::move(handle)})});
}
}  // namespace Event

template <typename V>
struct t {
    explicit t(plinth::Time::t now)
        : events(plinth::Heap::create<Event::t<V>>([](const Event::t<V>& a, const Event::t<V>& b) {
              return a->at < b->at ? -1 : (b->at < a->at ? 1 : 0);
          })),
          now(now) {}
    t(const t&) = delete;
    t& operator=(const t&) = delete;
    // Events still stored and their values may refer back to each other: break the links.
    ~t() {
        while (std::optional<Event::t<V>> e = plinth::Heap::pop(events)) {
            (*e)->heap_element.reset();
            (*e)->value.reset();
        }
    }
    plinth::Heap::t<Event::t<V>> events;
    plinth::Time::t now;
};

template <typename V, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<V>& ts);

namespace detail {
// The debug line of an operation: its argument and the record, values shown as "_".
template <typename V>
void log(std::string_view what, const parenlib::Sexp::t& argument, const t<V>& ts) {
    auto hidden = [](const V&) { return parenlib::Sexp::atom("_"); };
    Debug::log_sexp(what, parenlib::Sexp::list({argument, sexp_of_t(hidden, ts)}));
}
}  // namespace detail

struct Not_in_the_future {};
template <typename V>
using add_result = std::variant<Event::t<V>, Not_in_the_future>;
enum class remove_result { Removed, Not_present };
template <typename V>
using advance_result = std::variant<std::vector<V>, Not_in_the_future>;

template <typename V>
add_result<V> add(t<V>& ts, plinth::Time::t at, V value) {
    if (Debug::clock()) {
        detail::log("Events.add", plinth::Time::sexp_of_t(at), ts);
    }
    if (at <= ts.now) {
        return Not_in_the_future{};
    }
    Event::t<V> e = Kernel_object::make<Event::record<V>>(at, std::move(value));
    e->heap_element = plinth::Heap::push(ts.events, e);
    return e;
}
template <typename V>
remove_result remove(t<V>& ts, const Event::t<V>& e) {
    if (Debug::clock()) {
        auto hidden = [](const V&) { return parenlib::Sexp::atom("_"); };
        detail::log("Events.remove", Event::sexp_of_t(hidden, e), ts);
    }
    if (!e->heap_element || !plinth::Heap::heap_el_mem(ts.events, *e->heap_element)) {
        return remove_result::Not_present;
    }
    auto h = std::move(*e->heap_element);
    e->heap_element.reset();
    plinth::Heap::remove(h);
    return remove_result::Removed;
}
// Moves `now` to `to` and pops the events then due; their values come latest first.
template <typename V>
advance_result<V> advance_clock(t<V>& ts, plinth::Time::t to) {
    if (Debug::clock()) {
        detail::log("Events.advance_clock", plinth::Time::sexp_of_t(to), ts);
    }
    if (to <= ts.now) {
        return Not_in_the_future{};
    }
    ts.now = to;
    std::vector<V> due;
    while (std::optional<Event::t<V>> e = plinth::Heap::cond_pop(
               ts.events, [to](const Event::t<V>& x) { return x->at <= to; })) {
        (*e)->heap_element.reset();
        due.push_back(*(*e)->value);
    }
    return std::vector<V>(due.rbegin(), due.rend());
}
template <typename V>
std::optional<Event::t<V>> next_upcoming(const t<V>& ts) {
    return plinth::Heap::top(ts.events);
}
template <typename V, typename F>
void iter(const t<V>& ts, F&& f) {
    plinth::Heap::iter(ts.events, f);
}
template <typename V>
bool is_empty(const t<V>& ts) {
    return plinth::Heap::is_empty(ts.events);
}
template <typename V>
plinth::Time::t now(const t<V>& ts) noexcept {
    return ts.now;
}
template <typename V, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<V>& ts) {
    namespace Sexp = parenlib::Sexp;
    auto ev = [&](const Event::t<V>& e) { return Event::sexp_of_t(sexp_of_value, e); };
    return Sexp::list({Sexp::list({Sexp::atom("events"), plinth::Heap::sexp_of_t(ev, ts.events)}),
                       Sexp::list({Sexp::atom("now"), plinth::Time::sexp_of_t(ts.now)})});
}
// Raises the error "invariant failed" when a stored event is due or has lost its handle.
template <typename V>
void invariant(const t<V>& ts) {
    try {
        iter(ts, [&](const Event::t<V>& e) {
            if (!e->heap_element || !plinth::Heap::heap_el_mem(ts.events, *e->heap_element) ||
                !(e->at > ts.now)) {
                throw parenlib::Assert_failure("events", __LINE__, 0);
            }
        });
    } catch (const std::exception&) {
        auto hidden = [](const V&) { return parenlib::Sexp::atom("_"); };
        Kernel_error::failwiths_exn_and("invariant failed", std::current_exception(),
                                        sexp_of_t(hidden, ts));
    }
}

}  // namespace nimbic::Events
