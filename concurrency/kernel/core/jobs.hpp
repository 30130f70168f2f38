#pragma once

// The waiting jobs of each priority, in intrusive FIFOs of the job nodes themselves (each
// queued node holds one reference to itself through the queue), with the number of jobs each
// priority may still start in the current cycle.

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/core/job.hpp"
#include "concurrency/kernel/objects/priority.hpp"

namespace nimbic::Jobs {

namespace Job_queue {
struct t;
void clear(t& q) noexcept;
struct t {
    explicit t(Job::t filler) : dummy(std::move(filler)) {}
    t(const t&) = delete;
    t& operator=(const t&) = delete;
    t(t&& o) noexcept { steal(o); }
    t& operator=(t&& o) noexcept {
        if (this != &o) {
            clear(*this);
            steal(o);
        }
        return *this;
    }
    ~t() { clear(*this); }

    Job::node* front = nullptr;
    Job::node* back = nullptr;
    int64_t length = 0;
    int64_t jobs_left_this_cycle = 0;
    // What the printed form shows: the queue as a never-shrinking ring of `capacity` slots (8,
    // doubled by an add onto a full ring) holding `dummy` where no job is, the front job having
    // the logical index `min_index`, which counts the jobs ever taken or cleared.
    int64_t capacity = 8;
    int64_t min_index = 0;
    Job::t dummy;

private:
    void steal(t& o) noexcept {
        front = std::exchange(o.front, nullptr);
        back = std::exchange(o.back, nullptr);
        length = std::exchange(o.length, 0);
        jobs_left_this_cycle = o.jobs_left_this_cycle;
        capacity = o.capacity;
        min_index = o.min_index;
        dummy = o.dummy;
    }
};
// An empty queue with budget 0.
inline t create(Job::t filler) {
    return t(std::move(filler));
}
inline void add(t& q, Job::t&& j) {
    Job::node* n = j.detach();
    n->queue_next = nullptr;
    if (q.length == q.capacity) {
        q.capacity *= 2;
    }
    if (q.back) {
        q.back->queue_next = n;
    } else {
        q.front = n;
    }
    q.back = n;
    ++q.length;
}
// The front job; requires a job.
inline Job::t take_front(t& q) noexcept {
    Job::node* n = q.front;
    q.front = n->queue_next;
    if (!q.front) {
        q.back = nullptr;
    }
    --q.length;
    ++q.min_index;
    return Job::t::adopt(n);
}
inline int64_t length(const t& q) noexcept {
    return q.length;
}
inline bool is_empty(const t& q) noexcept {
    return q.front == nullptr;
}
inline void start_cycle(t& q, int64_t max) noexcept {
    q.jobs_left_this_cycle = max;
}
inline bool can_run_a_job(const t& q) noexcept {
    return !is_empty(q) && q.jobs_left_this_cycle > 0;
}
using run_result = plinth::Result::t<plinth::unit, std::exception_ptr>;
// Runs jobs from the front while the budget lasts; the first exception stops it, the job that
// raised having left the queue and used its unit of budget.
template <typename F>
run_result run_all(t& q, F&& f) {
    try {
        while (can_run_a_job(q)) {
            Job::t j = take_front(q);
            --q.jobs_left_this_cycle;
            f(j);
        }
    } catch (...) {
        return plinth::Result::Error(std::current_exception());
    }
    return plinth::Result::ok_unit;
}
void invariant(const t& q);
using job_converter = std::function<parenlib::Sexp::t(const Job::t&)>;
// ((jobs <the ring as a dequeue prints it>) (jobs_left_this_cycle n)), each slot's job by the
// converter.
parenlib::Sexp::t sexp_of_t(const job_converter& sexp_of_job, const t& q);
}  // namespace Job_queue

struct t {
    Job_queue::t normal;
    Job_queue::t low;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("Jobs.t", parenlib::field("normal", &t::normal),
                               parenlib::field("low", &t::low));
}
using Fields = parenlib::Fields<t>;

// Both queues get the filler, shown in the slots that hold no job.
t create(const Job::t& filler);
inline void add(t& js, Priority::t p, Job::t&& j) {
    Job_queue::add(p == Priority::t::Normal ? js.normal : js.low, std::move(j));
}
inline int64_t length(const t& js) noexcept {
    return Job_queue::length(js.normal) + Job_queue::length(js.low);
}
inline bool is_empty(const t& js) noexcept {
    return Job_queue::is_empty(js.normal) && Job_queue::is_empty(js.low);
}
void clear(t& js);
void start_cycle(t& js, int64_t max_num_jobs_per_priority);
// Passes of normal jobs then low jobs, until neither may run.
template <typename F>
Job_queue::run_result run_all(t& js, F&& f) {
    do {
        for (Job_queue::t* q : {&js.normal, &js.low}) {
            if (Job_queue::run_result r = Job_queue::run_all(*q, f); r.is_error()) {
                return r;
            }
        }
    } while (Job_queue::can_run_a_job(js.normal) || Job_queue::can_run_a_job(js.low));
    return plinth::Result::ok_unit;
}
void invariant(const t& js);
// ((normal <queue>) (low <queue>))
parenlib::Sexp::t sexp_of_t(const Job_queue::job_converter& sexp_of_job, const t& js);

}  // namespace nimbic::Jobs
