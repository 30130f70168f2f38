/*
 * Measures how long received bytes stay unwritten. Checks sit in one bag shared by the process,
 * and a single poll, started by create when none is running, visits them once a second and ends
 * when it finds the bag empty. A visit pairs the bytes received so far with the time, so the front
 * of a queue dates the oldest bytes still waiting. If that is too long ago, the writer's monitor
 * gets an error and too_old is filled.
 */
#include "concurrency/unix/io/writer_age.hpp"

#include <vector>

#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/core/conv.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/scheduler.hpp"

namespace nimbic::Writer::detail::Check_buffer_age {

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

// Never destroyed, as the writers' bag is not.
plinth::Bag::t<check>& active_checks() {
    static auto* bag = new plinth::Bag::t<check>(plinth::Bag::create<check>());
    return *bag;
}
// True from the create that starts the poll until round finds the bag empty, so that two polls
// never run side by side.
bool poll_running = false;

void round();

// Appends what each writer has received by now, then judges each check's oldest unwritten
// bytes.
void examine_all() {
    const plinth::Time::t now = Scheduler::cycle_start(Scheduler::t_());
    std::vector<check> checks = plinth::Bag::to_list(active_checks());
    for (const check& c : checks) {
        c->queue.emplace_back(c->writer->bytes_received, now);
    }
    std::vector<check> too_old;
    for (const check& c : checks) {
        // A sample is done with once its byte count has been written. If 100 bytes were seen at
        // second 0 and 60 are written, that sample stays, and with a limit of 120 seconds it is
        // too old once more than 120 have passed.
        while (!c->queue.empty() && c->queue.front().first <= c->writer->bytes_written) {
            c->queue.pop_front();
        }
        if (!c->queue.empty() && now - c->queue.front().second > c->maximum_age) {
            too_old.push_back(c);
        } else if (Ivar::is_full(c->too_old)) {
            c->too_old = Ivar::create<unit>();
        }
    }
    for (const check& c : too_old) {
        plinth::Error::t e =
            plinth::Error::create("writer buffer has data older than", c, [](const check& c) {
                return list(
                    {plinth::Span::sexp_of_t(c->maximum_age), Writer::sexp_of_t(c->writer)});
            });
        Monitor::send_exn(c->writer->monitor, plinth::Error::to_exn(e));
        Ivar::fill_if_empty(c->too_old, unit{});
    }
}

void round() {
    if (plinth::Bag::is_empty(active_checks())) {
        poll_running = false;
        return;
    }
    Deferred::upon(Clock::after(plinth::Span::second), [](unit) {
        examine_all();
        round();
    });
}

}  // namespace

elt create(const t& w, plinth::Span::t maximum_age) {
    // The check holds the writer and the bag holds the check, so the writer stays alive at least
    // until destroy.
    elt e = plinth::Bag::add(active_checks(), std::make_shared<check_record>(check_record{
                                                  w, {}, maximum_age, Ivar::create<unit>()}));
    if (!poll_running) {
        poll_running = true;
        // The poll goes on to serve checks made by other callers, so it starts in the main context
        // and not in that of the first caller.
        Scheduler::within_context(Scheduler::main_execution_context(), [] {
            round();
            return unit{};
        });
    }
    return e;
}

void destroy(const std::optional<elt>& e) {
    if (e) {
        plinth::Bag::remove(active_checks(), *e);
    }
}

// Reads the ivar of this moment. After the writer has caught up a fresh one takes its place, so a
// caller that wants the next alarm must ask again.
Deferred::t<unit> too_old(const std::optional<elt>& e) {
    if (!e) {
        return Deferred::never<unit>();
    }
    return Ivar::read(plinth::Bag::Elt::value(*e)->too_old);
}

parenlib::Sexp::t sexp_of_t(const check& c) {
    std::vector<parenlib::Sexp::t> queue;
    for (const auto& [bytes, time] : c->queue) {
        queue.push_back(list({parenlib::Conv::sexp_of_int(bytes), plinth::Time::sexp_of_t(time)}));
    }
    return list(
        {list({atom("writer"), Writer::sexp_of_t(c->writer)}),
         list({atom("queue"), list(std::move(queue))}),
         list({atom("maximum_age"), plinth::Span::sexp_of_t(c->maximum_age)}),
         list({atom("too_old"), Ivar::sexp_of_t([](unit) { return list({}); }, c->too_old)})});
}

}  // namespace nimbic::Writer::detail::Check_buffer_age
