#pragma once

// One-shot timers. A clock event is registered for an absolute time in the scheduler's
// timed-event heap; it happens when a cycle advances the clock to that time (its ready ivar
// is filled with `Happened`), unless it is aborted first.

#include <variant>

#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/core/events.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/objects/kernel_fwd.hpp"
#include "concurrency/kernel/objects/kernel_object.hpp"

namespace nimbic::Clock_event {

// What a waiter on the ready ivar learns.
enum class ready_value { Happened, Aborted };

struct Uninitialized {};
struct Aborted {};
struct Happened {};
struct Waiting {
    Events::Event::t<t> event;
    Ivar::t<ready_value> ready;
};
using state = std::variant<Uninitialized, Aborted, Happened, Waiting>;

struct record final : Kernel_object::t {
    state st;
};

// Registers an event for `time`: already happened (its ivar full) when the time is not later
// than the heap's `now`, else waiting.
std::pair<t, Ivar::t<ready_value>> at(plinth::Time::t time);
// Called by the cycle for each due event; raises the error "Event.fire" unless waiting.
void fire(const t& e);
enum class abort_result { Ok, Previously_aborted, Previously_happened };
abort_result abort(const t& e);
enum class status_result { Aborted, Happened, Waiting };
status_result status(const t& e);
parenlib::Sexp::t sexp_of_t(const t& e);

}  // namespace nimbic::Clock_event
