/*
 * Moves a timer through its states: `at` takes a new record from Uninitialized to Waiting or
 * straight to Happened, and only a Waiting one can go on, to Happened through `fire` or to Aborted
 * through `abort`. While it waits, the heap entry carries the record, so that the cycle can fire
 * it, and the record keeps the entry, so that `abort` can take it out of the heap.
 */
#include "concurrency/kernel/core/clock_event.hpp"

#include <cmath>

#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/core/exception.hpp"
#include "concurrency/kernel/core/debug.hpp"
#include "concurrency/kernel/core/raw_scheduler.hpp"

namespace nimbic::Clock_event {

namespace {
parenlib::Sexp::t sexp_of_ready(const ready_value& v) {
    return parenlib::Sexp::atom(v == ready_value::Happened ? "Happened" : "Aborted");
}
parenlib::Sexp::t sexp_of_time_and_event(const std::pair<plinth::Time::t, t>& p) {
    return parenlib::Sexp::list({Events::sexp_of_time(p.first), sexp_of_t(p.second)});
}
}  // namespace

std::pair<t, Ivar::t<ready_value>> at(plinth::Time::t time) {
    // Every timer comes through here. A NaN time is never due ("at <= now" is false), so it
    // would stay at the top of the heap and hold back every later event.
    if (std::isnan(time)) {
        plinth::Error::raise(plinth::Error::of_string("Clock_event.at got NaN time"));
    }
    Ivar::t<ready_value> ready = Ivar::create<ready_value>();
    t e = Kernel_object::make<record>();
    // The record must exist before the entry that carries it, and its state can be set only
    // afterwards, because Waiting needs the entry.
    auto added = Events::add(Raw_scheduler::t_().events, time, e);
    if (auto* ev = std::get_if<Events::Ok<Events::Event::t<t>>>(&added)) {
        e->st = Waiting{std::move(ev->value), ready};
    } else {
        // No entry is waiting in the heap in this case, so `fire` will not come for this record
        // and the ivar is filled here.
        e->st = Happened{};
        Ivar::fill(ready, ready_value::Happened);
    }
    if (Debug::clock()) {
        Debug::log("Clock_event.at", std::make_pair(time, e), sexp_of_time_and_event);
    }
    return {std::move(e), std::move(ready)};
}

void fire(const t& e) {
    if (Debug::clock()) {
        Debug::log("Clock_event.fire", e, sexp_of_t);
    }
    auto* w = std::get_if<Waiting>(&e->st);
    if (!w) {
        plinth::Error::failwiths("Event.fire", e, sexp_of_t);
    }
    // A copy, because assigning the new state destroys the Waiting that `w` points to.
    Ivar::t<ready_value> ready = w->ready;
    Ivar::fill(ready, ready_value::Happened);
    e->st = Happened{};
}

abort_result abort(const t& e) {
    if (Debug::clock()) {
        Debug::log("Clock_event.abort", e, sexp_of_t);
    }
    if (std::holds_alternative<Aborted>(e->st)) {
        return abort_result::Previously_aborted;
    }
    if (std::holds_alternative<Happened>(e->st)) {
        return abort_result::Previously_happened;
    }
    auto* w = std::get_if<Waiting>(&e->st);
    if (!w) {
        // Only Uninitialized gets here, and `at` does not return a record in that state.
        throw parenlib::Assert_failure("clock_event", __LINE__, 0);
    }
    // Copied out first: the assignment below destroys the Waiting that holds the entry, and the
    // removal still needs it.
    Events::Event::t<t> ev = w->event;
    e->st = Aborted{};
    // A Waiting record has its entry in the heap, so any other result means that the two have come
    // apart.
    if (Events::remove(Raw_scheduler::t_().events, ev) != Events::remove_result::Removed) {
        throw parenlib::Assert_failure("clock_event", __LINE__, 0);
    }
    return abort_result::Ok;
}

status_result status(const t& e) {
    // The numbers are positions in the `state` variant, with Uninitialized at 0. Reordering the
    // variant means changing these cases and the `names` table in `sexp_of_t`.
    switch (e->st.index()) {
    case 1:
        return status_result::Aborted;
    case 2:
        return status_result::Happened;
    case 3:
        return status_result::Waiting;
    default:
        throw parenlib::Assert_failure("clock_event", __LINE__, 0);
    }
}

parenlib::Sexp::t sexp_of_t(const t& e) {
    namespace Sexp = parenlib::Sexp;
    static const char* const names[] = {"Uninitialized", "Aborted", "Happened"};
    Sexp::t state;
    if (const auto* w = std::get_if<Waiting>(&e->st)) {
        // The entry's value is this same record, so printing it with `sexp_of_t` would recurse
        // without end.
        auto opaque = [](const t&) { return Sexp::atom("<opaque>"); };
        state = Sexp::list(
            {Sexp::atom("Waiting"),
             Sexp::list(
                 {Sexp::list({Sexp::atom("event"), Events::Event::sexp_of_t(opaque, w->event)}),
                  Sexp::list({Sexp::atom("ready"), Ivar::sexp_of_t(sexp_of_ready, w->ready)})})});
    } else {
        state = Sexp::atom(names[e->st.index()]);
    }
    return Sexp::list({Sexp::list({Sexp::atom("state"), std::move(state)})});
}

}  // namespace nimbic::Clock_event
