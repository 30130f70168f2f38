/*
 * Runs queued jobs through a fixed set of runner loops that share one pipe. create starts the
 * loops, append writes a job to the pipe, and a loop reads it, fills its start ivar and waits for
 * its outcome before reading again, so the number of loops is the bound. A closed pipe is the mark
 * of a dead throttle: kill closes it, check_alive tests for it and the loops end on it.
 */
#include "concurrency/kernel/pipes/throttle.hpp"

#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/core/conv.hpp"

namespace nimbic::Throttle {

namespace Sexp = parenlib::Sexp;

namespace detail::Internal_job {
// Filling start wakes the function bound in Job::create. An ivar can be filled once, so a job must
// be either run or aborted, never both; taking it off the pipe first ensures that.
Deferred::t<outcome> run(const t& j) {
    Ivar::fill(j->start_, start::Start);
    return j->outcome_;
}
void abort(const t& j) {
    Ivar::fill(j->start_, start::Abort);
}
Sexp::t sexp_of_t(const t& j) {
    return Sexp::list(
        {Pipe::detail::field(
             "start", Ivar::sexp_of_t(
                          [](start s) { return Sexp::atom(s == start::Start ? "Start" : "Abort"); },
                          j->start_)),
         Pipe::detail::field("outcome",
                             Deferred::sexp_of_t(
                                 [](outcome o) {
                                     // Indexed by the enum's value, so the names must keep the
                                     // order of outcome.
                                     static const char* names[] = {"Ok", "Aborted", "Raised"};
                                     return Sexp::atom(names[static_cast<int>(o)]);
                                 },
                                 j->outcome_))});
}
}  // namespace detail::Internal_job

namespace {

namespace Internal_job = detail::Internal_job;

// Aborts the jobs still waiting and closes the job pipe, which ends the idle runners.
void kill(const Pipe::Reader::t<Internal_job::t>& jobs) {
    // The waiting jobs are taken out before the close so that each gets a start value. A job left
    // without one would keep its result undetermined for good.
    Pipe::read_now_result<Internal_job::t> waiting = Pipe::read_now(jobs);
    if (const auto* ok = std::get_if<Pipe::Ok<Batch::t<Internal_job::t>>>(&waiting)) {
        Batch::iter(ok->value, Internal_job::abort);
    }
    Pipe::close_read(jobs);
}

using step = Deferred::repeat_or_finished<unit, unit>;

// One job at a time until the job pipe is closed and empty, or empty with the throttle gone.
// A runner holds the job pipe, not the throttle, so the throttle can go.
void one_job_runner(const t& th) {
    // The loop copies what it needs from the record, so a later change to continue_on_error in the
    // record does not reach a running loop.
    Deferred::repeat_until_finished<unit, unit>(unit{}, [jobs = th->job_reader, alive = th->alive,
                                                         continue_on_error =
                                                             th->continue_on_error](const unit&) {
        // Tested before each read, because a read on an empty pipe that nobody can write to would
        // never return. Jobs still queued are run first.
        if (alive->gone && Pipe::is_empty(jobs)) {
            return Deferred::return_(step(Deferred::Finished<unit>{}));
        }
        return Deferred::bind(
            Pipe::read(jobs),
            [jobs,
             continue_on_error](const Pipe::read_result<Internal_job::t>& r) -> Deferred::t<step> {
                const auto* job = std::get_if<Pipe::Ok<Internal_job::t>>(&r);
                if (!job) {
                    return Deferred::return_(step(Deferred::Finished<unit>{}));
                }
                // The next read waits for this outcome, which keeps each runner to one job at a
                // time.
                return Deferred::map(Internal_job::run(job->value), [jobs, continue_on_error](
                                                                        Internal_job::outcome o) {
                    if (o == Internal_job::outcome::Raised && !continue_on_error) {
                        kill(jobs);
                        return step(Deferred::Finished<unit>{});
                    }
                    return step(Deferred::Repeat<unit>{});
                });
            });
    });
}

}  // namespace

record::~record() {
    // A busy runner sees this flag on its next turn. An idle one is already inside a read and
    // cannot look, so its blocked read is dropped below.
    alive->gone = true;
    if (job_reader.p) {
        Pipe::detail::drop_blocked_reads(job_reader);
    }
}

t create(const create_options& o) {
    if (o.max_concurrent_jobs < 1) {
        plinth::Error::failwiths("Throttle.create requires positive max_concurrent_jobs, but got",
                                 o.max_concurrent_jobs, parenlib::Conv::sexp_of_int64);
    }
    t th = Kernel_object::make<record>();
    th->max_concurrent_jobs = o.max_concurrent_jobs;
    th->continue_on_error = o.continue_on_error;
    auto [r, w] = Pipe::create<Internal_job::t>();
    th->job_reader = r;
    th->job_writer = w;
    // The runners start last because each copies the reader and the error setting out of the
    // record. A bound of 3 gives three loops.
    for (int64_t i = 0; i < o.max_concurrent_jobs; ++i) {
        one_job_runner(th);
    }
    return th;
}

namespace detail {
void check_alive(const t& th) {
    if (Pipe::is_closed(th->job_reader)) {
        throw parenlib::Failure("cannot enqueue to dead throttle");
    }
}
void append(const t& th, const Internal_job::t& j) {
    // Nothing waits for room in the pipe, so the queue can grow without limit while the runners
    // are busy.
    Pipe::write_without_pushback(th->job_writer, j);
}
}  // namespace detail

// Queues as many jobs as there are runners, each holding its runner until all of them are running.
// Jobs start in order, so by then every earlier job has left its runner. With a bound of 3, the
// third to start fills the ivar and releases all three. Jobs queued later wait behind them.
Deferred::t<unit> prior_jobs_done(const t& th) {
    struct all_running final : Kernel_object::t {
        Ivar::t<unit> ivar = Ivar::create<unit>();
        int64_t started = 0;
    };
    Kernel_object::ref<all_running> s = Kernel_object::make<all_running>();
    int64_t n = th->max_concurrent_jobs;
    for (int64_t i = 0; i < n; ++i) {
        enqueue(th, [s, n] {
            if (++s->started == n) {
                Ivar::fill(s->ivar, unit{});
            }
            return Ivar::read(s->ivar);
        });
    }
    return Ivar::read(s->ivar);
}

int64_t num_jobs_waiting_to_start(const t& th) {
    // Counts what is still in the pipe, including the jobs prior_jobs_done has queued.
    return Pipe::length(th->job_reader);
}

void invariant(const t& th) {
    if (th->max_concurrent_jobs < 1) {
        throw parenlib::Assert_failure("throttle", __LINE__, 0);
    }
    Pipe::invariant(th->job_reader);
    Pipe::invariant(th->job_writer);
}

Sexp::t sexp_of_t(const t& th) {
    // Reader and writer are two ends of one pipe, so it is rendered once and shown under both
    // names.
    Sexp::t pipe = Pipe::sexp_of_t(Internal_job::sexp_of_t, th->job_reader);
    return Sexp::list({Pipe::detail::field("max_concurrent_jobs",
                                           parenlib::Conv::sexp_of_int(th->max_concurrent_jobs)),
                       Pipe::detail::field("continue_on_error",
                                           parenlib::Conv::sexp_of_bool(th->continue_on_error)),
                       Pipe::detail::field("job_reader", pipe),
                       Pipe::detail::field("job_writer", pipe)});
}

}  // namespace nimbic::Throttle
