/*
 * Runs callers' closures on a bounded set of system threads that are shared out among work groups.
 * A public operation checks its arguments, changes the pool's counts and queues in one critical
 * section, and reports a refusal as an error value instead of waiting. An item enters through
 * add_work_for_group or add_work_for_helper_thread, reaches a thread's own queue at once or by way
 * of its group's queue, and is run by worker, which then calls maybe_reassign_thread to find a
 * general thread its next job. Callers wind down in order: helper threads before their group, and
 * work and helper threads before the pool.
 */
#include "concurrency/kernel/core/thread_pool.hpp"

#include <algorithm>
#include <system_error>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/plinth/lib/utility/unique_id.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "concurrency/kernel/core/debug.hpp"

namespace nimbic::Thread_pool {

// How it works. Each pool thread runs `worker`: it pops its own blocking queue, runs the work
// without the lock, then takes the lock to settle the counts; a `Stop` ends it. A thread is
// either assigned to one group (work queued or running on it) or idle in `available_threads`;
// threads are made only when work needs one and none is idle.
// - The pool's budget: assigned threads plus reservations (per group, its minimum less what it
//   holds) never exceed `max_num_threads`; a group never holds more than its maximum.
// - New work goes straight onto a thread when its group has nothing queued and can take one
//   (idle or new); otherwise it waits in the group's queue, and the group sits in
//   `work_groups_that_want_a_thread` while it has queued work and room under its maximum.
// - When a general thread ends an item it moves to the first group that wants a thread if
//   its own group holds more than its minimum, else takes its group's next item, else idles.
//   A helper thread stays with its group, running only its client's items, until the client
//   is finished with it and it becomes general again.
// - A finished group's reservation goes at once to the groups that want a thread, as new work
//   would take it, so groups wait only while the pool is full.
// - `unfinished_work` counts, per pool, group and thread, the items queued or running.
// - A thread the system refuses to start is the operation's error, found before anything
//   changes: new work counts only once its thread is found, and a finished group's room is
//   handed over only once every thread the hand-over needs runs.
// Every field but the thread queues changes only under the pool's lock, from whichever thread
// calls in or from a worker; the work itself never runs under it, and whatever reads the pool,
// its diagnostics and its invariant included, reads it under the lock (a group's diagnostic
// reads its atomic fields only). `finished_with` pushes a `Stop` to every thread, which exits
// once it reaches it.

namespace Or_error = plinth::Or_error;
using parenlib::Conv::sexp_of_bool;
using parenlib::Conv::sexp_of_int64;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using Group = std::shared_ptr<Work_group::record>;

namespace {

// Tag for the pool id type. The id is copied into the in_pool field of groups and helper threads,
// and same_pool compares that copy to turn away an object that belongs to a different pool.
struct Pool_ids {};
using Pool_id = plinth::Unique_id::Int<Pool_ids>;

// Identity converter for Or_error::error and failwiths, which take a value together with a
// function that prints it; here the value has been turned into an S-expression beforehand.
parenlib::Sexp::t id(const parenlib::Sexp::t& s) {
    return s;
}

// The value is built before the call, often by sexp_of_t(pool) with the lock held, which works
// because under_lock notices that the calling thread has the mutex.
Or_error::error_case fail(std::string message, parenlib::Sexp::t value) {
    return Or_error::error(std::move(message), std::move(value), id);
}

parenlib::Sexp::t field(const char* name, parenlib::Sexp::t v) {
    return list({atom(name), std::move(v)});
}

// The services of the calling thread, with their fallbacks where the platform lacks them.
struct thread_services {
    Priority::t (*current_priority)();
    void (*set_priority)(Priority::t);
    void (*set_name)(const std::string&);
};

const thread_services& services() {
    // A function-local static, so the platform lookups happen once, on first use, and concurrent
    // first calls from several threads are serialised by the language.
    static const thread_services s = [] {
        auto get = plinth::Linux_ext::getpriority();
        auto set = plinth::Linux_ext::setpriority();
        auto name = plinth::Linux_ext::pr_set_name();
        // Without getpriority every thread reports 0. The pool's default priority comes from the
        // same function, so worker then compares 0 with 0 at start-up and makes no call to change
        // it.
        return thread_services{get.is_ok() ? get.ok_value() : [] { return Priority::of_int(0); },
                               set.is_ok() ? set.ok_value() : [](Priority::t) {},
                               name.is_ok() ? name.ok_value() : [](const std::string&) {}};
    }();
    return s;
}

parenlib::Sexp::t sexp_of_work(const Work& w) {
    return list({field("name", atom(w.name)), field("work_group", atom("<opaque>")),
                 field("doit", atom("<fun>")), field("priority", Priority::sexp_of_t(w.priority))});
}

parenlib::Sexp::t sexp_of_thread(const Thread::t& th) {
    // A thread_id that is not yet set prints as an empty list, a known one as a list of one
    // element.
    return list(
        {field("name", atom(th->name)),
         field("thread_id", th->thread_id ? list({sexp_of_int64(*th->thread_id)}) : list({})),
         field("is_assigned", sexp_of_bool(th->is_assigned)),
         field("priority", Priority::sexp_of_t(th->priority)),
         field("kind", atom(th->kind == Thread::kind_t::General ? "General" : "Helper")),
         field("unfinished_work", sexp_of_int64(th->unfinished_work)),
         field("work_queue", atom("<opaque>"))});
}

parenlib::Sexp::t sexp_of_group(const Work_group::record& g) {
    // Must not look into the queue or the two list handles: Work_group::sexp_of_t comes here
    // without the lock, while other threads may be changing them.
    return list({field("in_pool", sexp_of_int64(g.in_pool)),
                 field("is_in_use", sexp_of_bool(g.is_in_use)),
                 field("min_assignable_threads", sexp_of_int64(g.min_assignable_threads)),
                 field("max_assigned_threads", sexp_of_int64(g.max_assigned_threads)),
                 field("num_assigned_threads", sexp_of_int64(g.num_assigned_threads)),
                 field("unfinished_work", sexp_of_int64(g.unfinished_work)),
                 field("work_queue", atom("<opaque>")), field("work_groups_elt", atom("<opaque>")),
                 field("want_a_thread_elt", atom("<opaque>"))});
}

parenlib::Sexp::t pair(parenlib::Sexp::t a, parenlib::Sexp::t b) {
    return list({std::move(a), std::move(b)});
}

void log(std::string_view message, const std::function<parenlib::Sexp::t()>& value) {
    // The value arrives as a function, so with debugging off no S-expression is built and the pool
    // is not walked. With debugging on, a value that prints a pool takes that pool's lock unless
    // the caller has it.
    if (Debug::thread_pool()) {
        Debug::log_sexp(message, value());
    }
}

// f() under the lock, which the diagnostics take unless the calling thread holds it already.
template <typename F>
auto under_lock(const plinth::Nano_mutex::t& mutex, F&& f) {
    // sexp_of_t is called both from outside and from log calls inside a critical section. Without
    // this test the second kind would ask for a mutex that its own thread is holding.
    if (plinth::Nano_mutex::current_thread_has_lock(mutex)) {
        return f();
    }
    return plinth::Nano_mutex::critical_section(mutex, f);
}

void invariant_held(const t& pool);
parenlib::Sexp::t sexp_of_pool(const record& p);

// Under the lock, with the invariant checked at the end when asked for.
template <typename F>
auto critical_section(const t& pool, F&& f) {
    return plinth::Nano_mutex::critical_section(pool->mutex, [&] {
        // The check is the cleanup step of protect, so it sees the state f leaves behind while the
        // lock is still held, and it runs when f throws as well. The worker locks the mutex
        // directly and so skips this check.
        return plinth::Exn::protect(f, [&] {
            if (check_invariant) {
                invariant_held(pool);
            }
        });
    });
}

int64_t reserved(const Work_group::record& g) {
    // With a minimum of 3 and 1 thread held, 2 are reserved; with 4 held the difference is -1 and
    // the reservation is 0, since threads above the minimum do not count against other groups.
    return std::max<int64_t>(0, g.min_assignable_threads - g.num_assigned_threads);
}

bool wants_a_thread(const Work_group::record& g) {
    // A group at its maximum does not qualify however long its queue is; its items wait for the
    // threads it already has.
    return !g.work_queue.empty() && g.num_assigned_threads < g.max_assigned_threads;
}

void check(bool ok) {
    // Throws instead of aborting, so the invariant functions can catch the failure and raise it
    // again with the state printed beside it.
    if (!ok) {
        throw parenlib::Assert_failure("thread_pool", __LINE__, 0);
    }
}

void enqueue_work(const Thread::t& th, Work w) {
    // Only the thread's own count changes here. The pool and group counted the item when it was
    // submitted, so moving it from a group's queue to a thread must not count it there a second
    // time.
    ++th->unfinished_work;
    plinth::Squeue::push_uncond(th->work_queue, Thread::elt(std::move(w)));
}

void inc_unfinished_work(const t& pool, const Group& g) {
    // Called once per item, at submission. The matching decrements are in worker after the item
    // has run, so an item that is waiting, queued on a thread or running keeps both counts above
    // zero.
    ++pool->unfinished_work;
    ++g->unfinished_work;
}

void delta_assigned_threads(const t& pool, const Group& g, int64_t d) {
    log("delta_assigned_threads", [&] {
        return list({sexp_of_int64(d), sexp_of_group(*g), sexp_of_t(pool)});
    });
    // Filling a reserved place leaves the pool's total alone: with a minimum of 2 and 1 held,
    // adding a thread makes assigned +1 and reserved -1. Going from 2 to 3 held moves no
    // reservation, so the total grows by 1.
    pool->num_assigned_threads += d;
    // The old reservation has to be read before the group's count changes; the pool's sum is then
    // adjusted by the difference alone, without visiting the other groups.
    int64_t r0 = reserved(*g);
    g->num_assigned_threads += d;
    pool->num_reserved_threads += reserved(*g) - r0;
}

void assign_thread(const t& pool, const Thread::t& th, const Group& g) {
    log("assign_thread", [&] {
        return list({sexp_of_thread(th), sexp_of_group(*g), sexp_of_t(pool)});
    });
    // Does not touch available_threads: the caller has taken the thread off that list already, or
    // has just unassigned it from another group.
    th->is_assigned = true;
    delta_assigned_threads(pool, g, 1);
}

void unassign_thread(const t& pool, const Thread::t& th, const Group& g) {
    log("unassign_thread", [&] {
        return list({sexp_of_thread(th), sexp_of_group(*g), sexp_of_t(pool)});
    });
    // Leaves the thread in neither state. The caller must go on, under the same lock, to assign it
    // elsewhere or pass it to idle_thread, or the idle list no longer matches the counts.
    th->is_assigned = false;
    delta_assigned_threads(pool, g, -1);
}

void idle_thread(const t& pool, const Thread::t& th) {
    log("idle_thread", [&] { return pair(sexp_of_thread(th), sexp_of_t(pool)); });
    // Idle threads are added and taken at the back, so the one that went idle last is used first
    // and the others can stay asleep.
    pool->available_threads.push_back(th);
}

void update_want_a_thread(const t& pool, const Group& g) {
    // Brings list membership back in line with wants_a_thread, and does nothing when they agree.
    // It has to follow a change to the group's queue or assigned count that can alter the answer.
    // A group that joins goes to the tail, so groups are served in turn.
    bool wants = wants_a_thread(*g);
    if (wants && !g->want_a_thread_elt) {
        g->want_a_thread_elt =
            plinth::Doubly_linked::insert_last(pool->work_groups_that_want_a_thread, g);
    } else if (!wants && g->want_a_thread_elt) {
        plinth::Doubly_linked::remove(pool->work_groups_that_want_a_thread, *g->want_a_thread_elt);
        // The handle doubles as the mark of membership, so it is cleared together with the
        // removal. Code that uses remove_first has to clear it too, or this function would take
        // the group to be still listed.
        g->want_a_thread_elt.reset();
    }
}

void maybe_reassign_thread(const t& pool, const Thread::t& th, const Group& g);
void worker(const t& pool, const Thread::t& th);

// A new thread, neither available nor assigned; or the system's refusal to start one, which
// leaves the pool as it was.
Or_error::t<Thread::t> create_thread(const t& pool) {
    log("create_thread", [&] { return sexp_of_t(pool); });
    auto th = std::make_shared<Thread::record>();
    // Set before the thread starts, because worker compares it with the system priority on entry,
    // without the lock.
    th->priority = pool->default_priority;
    std::optional<plinth::Plinth_thread::t> os;
    try {
        // The closure holds shared pointers to the pool and the thread record, so both live until
        // worker returns, even after finished_with has emptied the pool's lists. The new thread
        // blocks on its empty queue until something is pushed.
        os = plinth::Plinth_thread::create([pool, th](unit) { worker(pool, th); }, unit{});
    } catch (const std::system_error&) {
        return fail("Thread_pool could not start a thread",
                    parenlib::Conv::sexp_of_exn(std::current_exception()));
    }
    th->thread_id = plinth::Plinth_thread::id(*os);
    ++pool->num_threads;
    // Newest at the front: start_threads_for_waiting_groups relies on this when it takes back
    // threads it has just started.
    pool->threads.push_front(th);
    return plinth::Result::Ok(th);
}

// The most recently idled thread, or a new one.
Or_error::t<Thread::t> take_thread(const t& pool) {
    // No comparison with max_num_threads is needed. With nothing idle, the existing threads are
    // all assigned, and the callers come here only when the budget has room for one more
    // assignment.
    if (pool->available_threads.empty()) {
        return create_thread(pool);
    }
    Thread::t th = pool->available_threads.back();
    pool->available_threads.pop_back();
    return plinth::Result::Ok(th);
}

// A thread now assigned to the group; none when the limits leave no room.
Or_error::t<std::optional<Thread::t>> assign_available_thread_to(const t& pool, const Group& g) {
    log("assign_available_thread_to", [&] { return pair(sexp_of_group(*g), sexp_of_t(pool)); });
    // The group's own maximum comes first and holds even when the pool has idle threads.
    if (g->num_assigned_threads == g->max_assigned_threads) {
        return plinth::Result::Ok(std::optional<Thread::t>());
    }
    // A full pool stops only a group that already has its minimum. With a maximum of 4, 3 assigned
    // and 1 reserved, the group owning that reservation still gets a thread, giving 4 assigned and
    // 0 reserved, while any other group at its minimum gets none.
    if (g->num_assigned_threads >= g->min_assignable_threads &&
        pool->num_assigned_threads + pool->num_reserved_threads == pool->max_num_threads) {
        return plinth::Result::Ok(std::optional<Thread::t>());
    }
    // Taken before any count changes, so when the system refuses a thread the error goes back with
    // the group and the pool's budget untouched.
    Or_error::t<Thread::t> th = take_thread(pool);
    if (th.is_error()) {
        return plinth::Result::Error(th.error_value());
    }
    // Holds because a group with queued work and room under its maximum exists only while the pool
    // is full and the group has its minimum, and that case has returned above. Otherwise the new
    // arrival would overtake the queued items.
    check(g->work_queue.empty());
    assign_thread(pool, th.ok_value(), g);
    return plinth::Result::Ok(std::optional<Thread::t>(th.ok_value()));
}

// Starts, idle, the threads that handing `room` to the waiting groups will take beyond the
// idle ones, so that the hand-over itself cannot fail. When the system refuses one, those
// started are stopped again and the pool is as it was.
Or_error::t<unit> start_threads_for_waiting_groups(const t& pool, int64_t room) {
    // Each waiting group takes one thread per queued item, up to its maximum.
    int64_t wanted = 0;
    // The search serves as a loop that can stop early: once the groups can use up the room, the
    // rest need not be counted.
    plinth::Doubly_linked::exists(pool->work_groups_that_want_a_thread, [&](const Group& g) {
        // With 5 items queued, a maximum of 4 and 2 threads held, the group can use min(5, 2) = 2
        // more.
        wanted += std::min<int64_t>(static_cast<int64_t>(g->work_queue.size()),
                                    g->max_assigned_threads - g->num_assigned_threads);
        return wanted >= room;
    });
    // With room for 3, 5 wanted and 1 thread idle, min(3, 5) - 1 = 2 threads are started. The
    // result is zero or negative when enough threads are idle, and the loop is then skipped.
    int64_t missing = std::min(room, wanted) - static_cast<int64_t>(pool->available_threads.size());
    for (int64_t started = 0; started < missing; ++started) {
        Or_error::t<Thread::t> th = create_thread(pool);
        if (th.is_error()) {
            // Undoes the earlier rounds. The threads started here are the newest at the front of
            // threads and at the back of available_threads, so each round removes one and the same
            // thread from both; its Stop makes worker return.
            for (int64_t i = 0; i < started; ++i) {
                plinth::Squeue::push_uncond(pool->threads.front()->work_queue,
                                            Thread::elt(Thread::Stop{}));
                pool->threads.pop_front();
                pool->available_threads.pop_back();
                --pool->num_threads;
            }
            return plinth::Result::Error(th.error_value());
        }
        idle_thread(pool, th.ok_value());
    }
    return plinth::Result::Ok(unit{});
}

// Room freed other than by a thread ending an item (a finished group's reservation) goes at
// once to the groups that wait, one item each in turn, so no work waits beside idle room. The
// threads it takes are idle already.
void hand_room_to_waiting_groups(const t& pool) {
    // Groups on the list hold at least their minimum, so each thread handed over uses exactly one
    // unit of room and the loop ends. It stops with no group waiting or with the pool full, which
    // is what invariant_held asks for.
    while (!plinth::Doubly_linked::is_empty(pool->work_groups_that_want_a_thread) &&
           pool->num_assigned_threads + pool->num_reserved_threads < pool->max_num_threads) {
        // start_threads_for_waiting_groups must have run first with the same room; this loop
        // starts no threads and could not report a refusal halfway through.
        check(!pool->available_threads.empty());
        Group waiting = *plinth::Doubly_linked::remove_first(pool->work_groups_that_want_a_thread);
        waiting->want_a_thread_elt.reset();
        check(!waiting->work_queue.empty());
        Work work = std::move(waiting->work_queue.front());
        waiting->work_queue.pop_front();
        Thread::t th = pool->available_threads.back();
        pool->available_threads.pop_back();
        assign_thread(pool, th, waiting);
        enqueue_work(th, std::move(work));
        // A group that still has work and room goes back to the tail. If A has 2 items, B has 1
        // and there is room for 3, the order is A, B, A.
        update_want_a_thread(pool, waiting);
    }
}

void maybe_reassign_thread(const t& pool, const Thread::t& th, const Group& g) {
    // Called with the lock held, for a general thread that is assigned to g and has nothing queued
    // or running. The worker calls it after an item, and finished_with_helper_thread when a helper
    // is given back.
    log("maybe_reassign_thread", [&] {
        return list({sexp_of_thread(th), sexp_of_group(*g), sexp_of_t(pool)});
    });
    // The group must hold more than its minimum. Giving up a thread at the minimum would turn it
    // into a reservation, and the pool would have no more room than before.
    if (!plinth::Doubly_linked::is_empty(pool->work_groups_that_want_a_thread) &&
        g->num_assigned_threads > g->min_assignable_threads) {
        unassign_thread(pool, th, g);
        // Losing a thread may bring g below its maximum, so that its own queue now qualifies. It
        // then joins at the tail, behind the groups that were waiting already.
        update_want_a_thread(pool, g);
        // With a minimum of 1 and 2 held, the unassignment lowers assigned by 1 and leaves
        // reserved alone, so there is room for one more assignment.
        check(pool->num_assigned_threads + pool->num_reserved_threads < pool->max_num_threads);
        std::optional<Group> w =
            plinth::Doubly_linked::remove_first(pool->work_groups_that_want_a_thread);
        if (!w) {
            idle_thread(pool, th);
            return;
        }
        Group waiting = *w;
        waiting->want_a_thread_elt.reset();
        if (waiting->work_queue.empty()) {
            plinth::Error::failwiths("work_queue unexpectedly empty",
                                     pair(sexp_of_group(*waiting), sexp_of_t(pool)), id);
        }
        Work work = std::move(waiting->work_queue.front());
        waiting->work_queue.pop_front();
        enqueue_work(th, std::move(work));
        assign_thread(pool, th, waiting);
        update_want_a_thread(pool, waiting);
        return;
    }
    // The thread stays with its group, so no assignment count changes. Taking the last queued item
    // can end the group's wish for a thread, which is why the list is updated.
    if (!g->work_queue.empty()) {
        Work work = std::move(g->work_queue.front());
        g->work_queue.pop_front();
        update_want_a_thread(pool, g);
        enqueue_work(th, std::move(work));
        return;
    }
    // No work can use the thread now. If this takes the group below its minimum, the place becomes
    // a reservation again and other groups cannot claim it.
    unassign_thread(pool, th, g);
    idle_thread(pool, th);
}

void worker(const t& pool, const Thread::t& th) {
    const thread_services& os = services();
    os.set_name(th->name);
    // The record already holds the priority the thread should have; the system is asked to change
    // it only when the two differ.
    if (os.current_priority() != th->priority) {
        os.set_priority(th->priority);
    }
    for (;;) {
        // Blocks without the pool's lock, so sleeping threads hold up nobody. The queue is first
        // in, first out, so a Stop takes effect after whatever was pushed before it.
        Thread::elt e = plinth::Squeue::pop(th->work_queue);
        auto* work = std::get_if<Work>(&e);
        if (work == nullptr) {
            return;
        }
        // Read without the lock, which is sound because after start-up this thread alone writes
        // its name and priority. The comparison also saves system calls when successive items
        // share them.
        bool renamed = work->name != th->name;
        bool reprioritized = work->priority != th->priority;
        if (renamed) {
            os.set_name(work->name);
        }
        if (reprioritized) {
            os.set_priority(work->priority);
        }
        // The thread's record and the pool are read by others under the lock: the record
        // changes, and the log reads the pool, under it too.
        if (renamed || reprioritized || Debug::thread_pool()) {
            plinth::Nano_mutex::critical_section(pool->mutex, [&] {
                th->name = work->name;
                th->priority = work->priority;
                log("thread got work", [&] {
                    return list({sexp_of_work(*work), sexp_of_thread(th), sexp_of_t(pool)});
                });
            });
        }
        try {
            work->doit();
        } catch (...) {  // work reports its own failures; the thread goes on
        }
        plinth::Nano_mutex::critical_section(pool->mutex, [&] {
            log("thread finished with work", [&] {
                return list({sexp_of_work(*work), sexp_of_thread(th), sexp_of_t(pool)});
            });
            // The counts drop only after the work has returned, so the finishing operations refuse
            // while an item is still running. The item itself, with its closure, lives to the end
            // of the loop round, so it is destroyed after the lock is released.
            --pool->unfinished_work;
            --work->work_group->unfinished_work;
            --th->unfinished_work;
            // The kind is read under the lock because finished_with_helper_thread changes it from
            // another thread. A helper stays assigned when its queue runs dry and goes back to
            // waiting in pop.
            if (th->kind == Thread::kind_t::General) {
                maybe_reassign_thread(pool, th, work->work_group);
            }
        });
    }
}

void group_invariant(const Work_group::record& g) {
    try {
        // A group is in the pool's bag exactly while it is in use; the handle is what
        // finished_with_work_group removes it by.
        check(g.is_in_use == g.work_groups_elt.has_value());
        if (!g.is_in_use) {
            check(g.num_assigned_threads == 0 && g.unfinished_work == 0 && g.work_queue.empty());
        }
        check(g.min_assignable_threads >= 0);
        check(g.max_assigned_threads >= g.min_assignable_threads);
        check(g.num_assigned_threads >= 0 && g.num_assigned_threads <= g.max_assigned_threads);
        // The queue holds only the items still waiting; the rest of the count is on threads,
        // queued or running.
        check(g.unfinished_work >= static_cast<int64_t>(g.work_queue.size()));
        // Work is queued only after assign_available_thread_to has declined, and it does not
        // decline a group that is below its minimum.
        check(g.work_queue.empty() || g.num_assigned_threads >= g.min_assignable_threads);
        if (g.work_groups_elt) {
            check(plinth::Bag::Elt::value(*g.work_groups_elt).get() == &g);
        }
        check(g.want_a_thread_elt.has_value() == wants_a_thread(g));
        if (g.want_a_thread_elt) {
            check(plinth::Doubly_linked::Elt::value(*g.want_a_thread_elt).get() == &g);
        }
    } catch (...) {
        plinth::Error::failwiths(
            "invariant failed",
            pair(parenlib::Conv::sexp_of_exn(std::current_exception()), sexp_of_group(g)), id);
    }
}

void thread_invariant(const Thread::t& th) {
    try {
        check(th->thread_id.has_value());
        int64_t queued = plinth::Squeue::length(th->work_queue);
        // The counts are equal when no item is in hand. The count is one more than the queue
        // length from the moment worker pops an item until it settles the counts, since popping
        // happens outside the lock.
        check(th->unfinished_work == queued || th->unfinished_work == queued + 1);
    } catch (...) {
        plinth::Error::failwiths(
            "Thread.invariant failed",
            pair(parenlib::Conv::sexp_of_exn(std::current_exception()), sexp_of_thread(th)), id);
    }
}

bool same_pool(const t& pool, int64_t in_pool) {
    return pool->id == in_pool;
}

}  // namespace

record::record(int64_t max_num_threads, Priority::t default_priority)
    : id(Pool_id::create()), default_priority(default_priority), max_num_threads(max_num_threads) {}

record::~record() {
    // A caller's Work_group::t can keep a group alive longer than the pool, so the handles into
    // the pool's bag and list are dropped before those containers are destroyed.
    plinth::Bag::iter(work_groups, [](const Group& g) {
        g->work_groups_elt.reset();
        g->want_a_thread_elt.reset();
    });
}

parenlib::Sexp::t Work_group::sexp_of_t(const t& g) {
    return list({field("work_group", sexp_of_group(*g.work_group))});
}

const std::string& Helper_thread::default_name(const t& h) {
    // Returns a reference into the helper thread's own fields, so it is valid only while the
    // helper object exists.
    return Helper_thread::detail::access::of(*h).default_name;
}

Priority::t Helper_thread::default_priority(const t& h) {
    return Helper_thread::detail::access::of(*h).default_priority;
}

parenlib::Sexp::t Helper_thread::sexp_of_t(const t& h) {
    const Helper_thread::detail::fields& f = Helper_thread::detail::access::of(*h);
    // Locks the mutex of the pool the helper came from, which need not be the pool the caller is
    // working with. Calling this under a different pool's lock would hold two pool locks at once.
    return under_lock(Helper_thread::detail::access::pool_mutex(*h), [&] {
        return list({field("in_pool", sexp_of_int64(f.in_pool)),
                     field("is_in_use", sexp_of_bool(f.is_in_use)),
                     field("thread", sexp_of_thread(f.thread)),
                     field("work_group", sexp_of_group(*f.work_group)),
                     field("default_name", atom(f.default_name)),
                     field("default_priority", Priority::sexp_of_t(f.default_priority))});
    });
}

Or_error::t<t> create(int64_t max_num_threads) {
    if (max_num_threads < 1) {
        return fail("Thread_pool.create max_num_threads was < 1", sexp_of_int64(max_num_threads));
    }
    // The calling thread's priority becomes the default for the pool's threads and for work
    // submitted without one. No thread is started here; the first is made when work or a helper
    // needs it.
    auto pool = std::make_shared<record>(max_num_threads, services().current_priority());
    if (check_invariant) {
        invariant_held(pool);
    }
    return plinth::Result::Ok(pool);
}

Or_error::t<unit> finished_with(const t& pool) {
    return critical_section(pool, [&]() -> Or_error::t<unit> {
        log("Thread_pool.finished_with", [&] { return sexp_of_t(pool); });
        // Finishing twice is allowed: the second call succeeds and changes nothing.
        if (!pool->is_in_use) {
            return plinth::Result::Ok(unit{});
        }
        if (pool->unfinished_work > 0) {
            return fail("Thread_pool.finished_with called on thread pool that has unfinished work",
                        sexp_of_t(pool));
        }
        // With no unfinished work, a general thread has gone idle already, so a thread that is
        // still assigned here is a helper its client has not given back.
        if (pool->num_assigned_threads > 0) {
            return fail("Thread_pool.finished_with called on thread pool that has unfinished "
                        "helper threads",
                        sexp_of_t(pool));
        }
        pool->is_in_use = false;
        // The threads are told to stop but not waited for, so some may still be on their way out
        // when this returns.
        for (const Thread::t& th : pool->threads) {
            plinth::Squeue::push_uncond(th->work_queue, Thread::elt(Thread::Stop{}));
        }
        // The bookkeeping is cleared at once. Each thread keeps its own record alive through its
        // closure, so it can still pop its Stop.
        pool->num_threads = 0;
        pool->threads.clear();
        pool->available_threads.clear();
        return plinth::Result::Ok(unit{});
    });
}

int64_t max_num_threads(const t& pool) {
    return pool->max_num_threads;
}

int64_t num_threads(const t& pool) {
    return pool->num_threads;
}

Priority::t default_priority(const t& pool) {
    return pool->default_priority;
}

void invariant(const t& pool) {
    // Takes the mutex without asking whether the caller has it, unlike sexp_of_t. Code that is
    // already under the lock calls invariant_held.
    plinth::Nano_mutex::critical_section(pool->mutex, [&] { invariant_held(pool); });
}

namespace {
void invariant_held(const t& pool) {
    try {
        const record& p = *pool;
        if (!p.is_in_use) {
            check(p.unfinished_work == 0 && p.num_assigned_threads == 0 && p.num_threads == 0);
        }
        plinth::Nano_mutex::invariant(p.mutex);
        check(p.max_num_threads >= 1);
        check(p.num_assigned_threads + p.num_reserved_threads <= p.max_num_threads);
        // The running total is compared with the flags on the threads, which catches a thread
        // assigned or released without going through delta_assigned_threads.
        check(p.num_assigned_threads ==
              std::count_if(p.threads.begin(), p.threads.end(),
                            [](const Thread::t& th) { return th->is_assigned; }));
        int64_t reservations = 0;
        int64_t group_work = 0;
        plinth::Bag::iter(p.work_groups, [&](const Group& g) {
            reservations += reserved(*g);
            group_work += g->unfinished_work;
            group_invariant(*g);
            check(g->max_assigned_threads <= p.max_num_threads);
            check(!wants_a_thread(*g) || g->want_a_thread_elt.has_value());
        });
        // The sum covers only groups in the bag, so finishing a group has to remove it and give up
        // its reservation within one critical section.
        check(p.num_reserved_threads == reservations);
        check(p.num_threads == static_cast<int64_t>(p.threads.size()));
        check(p.num_threads <= p.max_num_threads);
        for (const Thread::t& th : p.threads) {
            thread_invariant(th);
        }
        // A thread is either assigned or idle; one that is neither, or is listed twice as idle,
        // breaks this equality.
        check(static_cast<int64_t>(p.available_threads.size()) ==
              p.num_threads - p.num_assigned_threads);
        for (const Thread::t& th : p.available_threads) {
            check(std::find(p.threads.begin(), p.threads.end(), th) != p.threads.end());
            check(!th->is_assigned);
        }
        check(p.unfinished_work == group_work);
        plinth::Doubly_linked::invariant(p.work_groups_that_want_a_thread);
        plinth::Doubly_linked::iter(p.work_groups_that_want_a_thread, [](const Group& g) {
            check(g->want_a_thread_elt.has_value());
        });
        // A group may wait only while the budget is used up. With a maximum of 4, 2 assigned and 1
        // reserved, a waiting group would mean that one place was left unused.
        if (!plinth::Doubly_linked::is_empty(p.work_groups_that_want_a_thread)) {
            check(p.num_assigned_threads + p.num_reserved_threads == p.max_num_threads);
        }
    } catch (...) {
        plinth::Error::failwiths(
            "Thread_pool.invariant failed",
            pair(parenlib::Conv::sexp_of_exn(std::current_exception()), sexp_of_t(pool)), id);
    }
}
}  // namespace

parenlib::Sexp::t sexp_of_t(const t& pool) {
    return under_lock(pool->mutex, [&] { return sexp_of_pool(*pool); });
}

namespace {
parenlib::Sexp::t sexp_of_pool(const record& p) {
    std::vector<parenlib::Sexp::t> threads;
    for (const Thread::t& th : p.threads) {
        threads.push_back(sexp_of_thread(th));
    }
    std::vector<parenlib::Sexp::t> available;
    // Walks from the back, so the thread that would be taken next is printed first.
    for (auto it = p.available_threads.rbegin(); it != p.available_threads.rend(); ++it) {
        available.push_back(sexp_of_thread(*it));
    }
    std::vector<parenlib::Sexp::t> groups;
    plinth::Bag::iter(p.work_groups, [&](const Group& g) { groups.push_back(sexp_of_group(*g)); });
    std::vector<parenlib::Sexp::t> wanting;
    plinth::Doubly_linked::iter(p.work_groups_that_want_a_thread,
                                [&](const Group& g) { wanting.push_back(sexp_of_group(*g)); });
    return list({field("id", sexp_of_int64(p.id)), field("is_in_use", sexp_of_bool(p.is_in_use)),
                 field("mutex", plinth::Nano_mutex::sexp_of_t(p.mutex)),
                 field("default_priority", Priority::sexp_of_t(p.default_priority)),
                 field("max_num_threads", sexp_of_int64(p.max_num_threads)),
                 field("num_assigned_threads", sexp_of_int64(p.num_assigned_threads)),
                 field("num_reserved_threads", sexp_of_int64(p.num_reserved_threads)),
                 field("num_threads", sexp_of_int64(p.num_threads)),
                 field("threads", list(std::move(threads))),
                 field("available_threads", list(std::move(available))),
                 field("unfinished_work", sexp_of_int64(p.unfinished_work)),
                 field("work_groups", list(std::move(groups))),
                 field("work_groups_that_want_a_thread", list(std::move(wanting)))});
}
}  // namespace

Or_error::t<Work_group::t> create_work_group(const t& pool, work_group_options o) {
    return critical_section(pool, [&]() -> Or_error::t<Work_group::t> {
        // Without options a group is guaranteed nothing and may grow to the whole pool.
        int64_t m = o.min_assignable_threads.value_or(0);
        int64_t x = o.max_assigned_threads.value_or(pool->max_num_threads);
        if (!pool->is_in_use) {
            return fail("create_work_group called on finished thread pool", sexp_of_t(pool));
        }
        if (m < 0) {
            return fail("create_work_group got min_assignable_threads < 0", sexp_of_int64(m));
        }
        if (m > x) {
            return fail(
                "create_work_group got min_assignable_threads > max_assigned_threads",
                list({pair(atom("Min"), sexp_of_int64(m)), pair(atom("Max"), sexp_of_int64(x))}));
        }
        if (x > pool->max_num_threads) {
            return fail(
                "create_work_group got max_assigned_threads > max_num_threads",
                list({pair(atom("Max_assigned_threads"), sexp_of_int64(x)),
                      pair(atom("Max_num_threads"), sexp_of_int64(pool->max_num_threads))}));
        }
        // With a maximum of 10, 4 assigned and 3 reserved, a minimum of 3 just fits and a minimum
        // of 4 is refused. Accepting it would promise threads that other groups already hold or
        // have been promised.
        if (pool->num_assigned_threads + pool->num_reserved_threads + m > pool->max_num_threads) {
            return fail("create_work_group with not enough threads to satisfy min_assignable",
                        pair(sexp_of_int64(m), sexp_of_t(pool)));
        }
        // The whole minimum is reserved at once, since the new group holds no thread yet. From
        // here on other groups cannot take those places.
        pool->num_reserved_threads += m;
        auto g = std::make_shared<Work_group::record>();
        g->in_pool = pool->id;
        g->min_assignable_threads = m;
        g->max_assigned_threads = x;
        g->work_groups_elt = plinth::Bag::add(pool->work_groups, g);
        return plinth::Result::Ok(Work_group::t{g});
    });
}

Or_error::t<unit> add_work_for_group(const t& pool, const Work_group::t& group,
                                     std::function<void()> doit, work_options o) {
    const Group& g = group.work_group;
    return critical_section(pool, [&]() -> Or_error::t<unit> {
        log("add_work_for_group", [&] { return pair(sexp_of_group(*g), sexp_of_t(pool)); });
        if (!same_pool(pool, g->in_pool)) {
            return fail("add_work_for_group called on group not in pool",
                        pair(sexp_of_group(*g), sexp_of_t(pool)));
        }
        if (!pool->is_in_use) {
            return fail("add_work_for_group called on finished thread pool", sexp_of_t(pool));
        }
        if (!g->is_in_use) {
            return fail("add_work_for_group called on finished work group",
                        pair(sexp_of_group(*g), sexp_of_t(pool)));
        }
        // The item carries its own shared pointer to the group, so worker can settle the group's
        // count whatever the caller does with its handle.
        Work work{o.name.value_or("thread-pool thread"), g, std::move(doit),
                  o.priority.value_or(pool->default_priority)};
        // Earlier items are still waiting, so the new one lines up behind them. The group is then
        // either on the waiting list or at its maximum, and neither changes by adding an item.
        if (!g->work_queue.empty()) {
            inc_unfinished_work(pool, g);
            g->work_queue.push_back(std::move(work));
            return plinth::Result::Ok(unit{});
        }
        Or_error::t<std::optional<Thread::t>> th = assign_available_thread_to(pool, g);
        if (th.is_error()) {
            return plinth::Result::Error(th.error_value());
        }
        // Counted only now, past the last point that can return an error, so a refused item leaves
        // no trace in the counts.
        inc_unfinished_work(pool, g);
        if (th.ok_value()) {
            enqueue_work(*th.ok_value(), std::move(work));
        } else {
            g->work_queue.push_back(std::move(work));
            // A group that was declined for being at its maximum is not listed; its own threads
            // will take the item as they finish.
            update_want_a_thread(pool, g);
        }
        return plinth::Result::Ok(unit{});
    });
}

Or_error::t<unit> finished_with_work_group(const t& pool, const Work_group::t& group) {
    const Group& g = group.work_group;
    return critical_section(pool, [&]() -> Or_error::t<unit> {
        log("finished_with_work_group", [&] { return pair(sexp_of_group(*g), sexp_of_t(pool)); });
        if (!same_pool(pool, g->in_pool)) {
            return fail("finished_with_work_group called on work group not in pool",
                        pair(sexp_of_group(*g), sexp_of_t(pool)));
        }
        if (!pool->is_in_use) {
            return fail("finished_with_work_group called on finished thread pool", sexp_of_t(pool));
        }
        if (!g->is_in_use) {
            return plinth::Result::Ok(unit{});
        }
        // A helper thread that has not been given back counts as assigned even when it has no
        // work, so it has to be finished first.
        if (g->num_assigned_threads > 0) {
            return fail("finish_with_work_group called on work group with assigned threads",
                        sexp_of_group(*g));
        }
        if (g->unfinished_work > 0) {
            return fail("finish_with_work_group called on work group with unfinished work",
                        sexp_of_group(*g));
        }
        // The room as it will be once this group's reservation is gone. With a maximum of 4, 2
        // assigned and 2 reserved, both by this group, it is 4 - (2 + 2 - 2) = 2.
        int64_t room = pool->max_num_threads -
                       (pool->num_assigned_threads + pool->num_reserved_threads - reserved(*g));
        // Done while the group is still in use, so that if a thread cannot be started the caller
        // gets the error, keeps the group as it was and can try again.
        if (Or_error::t<unit> started = start_threads_for_waiting_groups(pool, room);
            started.is_error()) {
            return started;
        }
        g->is_in_use = false;
        check(g->work_groups_elt.has_value());
        plinth::Bag::remove(pool->work_groups, *g->work_groups_elt);
        g->work_groups_elt.reset();
        // No thread is assigned to the group at this point, so this gives back its full minimum.
        pool->num_reserved_threads -= reserved(*g);
        hand_room_to_waiting_groups(pool);
        return plinth::Result::Ok(unit{});
    });
}

Or_error::t<Helper_thread::t> create_helper_thread(const t& pool, const Work_group::t& group,
                                                   work_options o) {
    const Group& g = group.work_group;
    return critical_section(pool, [&]() -> Or_error::t<Helper_thread::t> {
        log("create_helper_thread", [&] { return pair(sexp_of_group(*g), sexp_of_t(pool)); });
        if (!same_pool(pool, g->in_pool)) {
            return fail("create_helper_thread called on work group not in pool",
                        pair(sexp_of_group(*g), sexp_of_t(pool)));
        }
        if (!pool->is_in_use) {
            return fail("create_helper_thread called on finished thread pool", sexp_of_t(pool));
        }
        Or_error::t<std::optional<Thread::t>> th = assign_available_thread_to(pool, g);
        if (th.is_error()) {
            return plinth::Result::Error(th.error_value());
        }
        // A helper is not queued for: when the group's maximum or the pool's budget leaves no
        // room, the caller gets an error at once.
        if (!th.ok_value()) {
            return fail("create_helper_thread could not get a thread",
                        pair(sexp_of_group(*g), sexp_of_t(pool)));
        }
        const Thread::t& held = *th.ok_value();
        // Set in the same critical section as the assignment. The worker looks at the kind only
        // after an item, and none has been queued yet, so it cannot treat this thread as a general
        // one in between.
        held->kind = Thread::kind_t::Helper;
        return plinth::Result::Ok(Helper_thread::detail::access::make(
            {.in_pool = pool->id,
             .thread = held,
             .work_group = g,
             .default_name = o.name.value_or("helper_thread"),
             .default_priority = o.priority.value_or(pool->default_priority)},
            pool->mutex));
    });
}

Or_error::t<unit> add_work_for_helper_thread(const t& pool, const Helper_thread::t& h,
                                             std::function<void()> doit, work_options o) {
    Helper_thread::detail::fields& f = Helper_thread::detail::access::of(*h);
    // Before the lock: the helper thread prints under its own pool's lock.
    log("add_work_for_helper_thread",
        [&] { return pair(Helper_thread::sexp_of_t(h), sexp_of_t(pool)); });
    // in_pool is fixed when the helper is made, so it can be compared before locking. The error
    // below prints the helper under its own pool's mutex, so no second pool lock is held
    // meanwhile.
    if (!same_pool(pool, f.in_pool)) {
        return fail("add_work_for_helper_thread called on helper thread not in pool",
                    pair(Helper_thread::sexp_of_t(h), sexp_of_t(pool)));
    }
    return critical_section(pool, [&]() -> Or_error::t<unit> {
        if (!pool->is_in_use) {
            return fail("add_work_for_helper_thread called on finished thread pool",
                        sexp_of_t(pool));
        }
        if (!f.is_in_use) {
            return fail("add_work_for_helper_thread called on finished helper thread",
                        pair(Helper_thread::sexp_of_t(h), sexp_of_t(pool)));
        }
        inc_unfinished_work(pool, f.work_group);
        // Goes straight to the helper's queue without consulting the limits, because the thread is
        // already assigned. Items therefore run one after another on that thread, in the order
        // they were added.
        enqueue_work(f.thread, Work{o.name.value_or(f.default_name), f.work_group, std::move(doit),
                                    o.priority.value_or(f.default_priority)});
        return plinth::Result::Ok(unit{});
    });
}

Or_error::t<unit> finished_with_helper_thread(const t& pool, const Helper_thread::t& h) {
    Helper_thread::detail::fields& f = Helper_thread::detail::access::of(*h);
    // Before the lock: the helper thread prints under its own pool's lock.
    log("finished_with_helper_thread",
        [&] { return pair(Helper_thread::sexp_of_t(h), sexp_of_t(pool)); });
    if (!same_pool(pool, f.in_pool)) {
        return fail("finished_with_helper_thread called on helper thread not in pool",
                    pair(Helper_thread::sexp_of_t(h), sexp_of_t(pool)));
    }
    return critical_section(pool, [&]() -> Or_error::t<unit> {
        if (!pool->is_in_use) {
            return fail("finished_with_helper_thread called on finished thread pool",
                        sexp_of_t(pool));
        }
        if (!f.is_in_use) {
            return plinth::Result::Ok(unit{});
        }
        // A busy helper is refused, not waited for. An empty queue also matters to
        // maybe_reassign_thread, which may give the thread an item from a group.
        if (f.thread->unfinished_work > 0) {
            return fail("finished_with_helper_thread called on helper thread with unfinished work",
                        pair(Helper_thread::sexp_of_t(h), sexp_of_t(pool)));
        }
        f.is_in_use = false;
        f.thread->kind = Thread::kind_t::General;
        // Needed because the worker reassigns a thread only when an item ends, and this one has
        // none to end. Without the call it would stay assigned to the group and sleep while other
        // work waited.
        maybe_reassign_thread(pool, f.thread, f.work_group);
        return plinth::Result::Ok(unit{});
    });
}

}  // namespace nimbic::Thread_pool
