/*
 * Does the whole-queue work for the two priorities: emptying the queues, setting their budgets,
 * checking and printing them. The functions on the pair apply their Job_queue namesake to normal
 * and then to low. Clearing and printing both walk the queue_next links from the front.
 */
#include "concurrency/kernel/core/jobs.hpp"

#include <utility>

#include "base/plinth/lib/utility/dequeue.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace nimbic::Jobs {

namespace {
parenlib::Sexp::t pair(const char* name, parenlib::Sexp::t v) {
    return parenlib::Sexp::list({parenlib::Sexp::atom(name), std::move(v)});
}
}  // namespace

namespace Job_queue {
void clear(t& q) noexcept {
    // The queue is empty before the first job is released.
    Job::node* n = std::exchange(q.front, nullptr);
    q.back = nullptr;
    // Cleared jobs count as taken: min_index 5 with 3 jobs queued becomes 8.
    q.min_index += std::exchange(q.length, 0);
    while (n) {
        // n moves on to the next node before the adopted reference is dropped, as that may free
        // the node.
        Job::t::adopt(std::exchange(n, n->queue_next));
    }
}
void invariant(const t& q) {
    // run_all spends budget only while it is above 0, so running jobs stops at 0 and cannot trip
    // this.
    if (q.jobs_left_this_cycle < 0) {
        throw parenlib::Assert_failure("jobs", __LINE__, 0);
    }
}
parenlib::Sexp::t sexp_of_t(const job_converter& sexp_of_job, const t& q) {
    // The ring the queue stands for: every job at the slot of its logical index.
    plinth::Dequeue::t<Job::t> ring{{}, q.min_index, q.length, true, q.dummy};
    ring.data = decltype(ring.data)(static_cast<size_t>(q.capacity), q.dummy);
    int64_t i = q.min_index;
    for (Job::node* n = q.front; n; n = n->queue_next, ++i) {
        // Capacity starts at 8 and only doubles, so the mask acts as a remainder: from min_index
        // 6, three jobs land in slots 6, 7 and 0.
        ring.data[static_cast<size_t>(i & (q.capacity - 1))] = Job::t(n);
    }
    return parenlib::Sexp::list(
        {pair("jobs", plinth::Dequeue::sexp_of_t(sexp_of_job, ring)),
         pair("jobs_left_this_cycle", parenlib::Conv::sexp_of_int(q.jobs_left_this_cycle))});
}
}  // namespace Job_queue

t create(const Job::t& filler) {
    return t{Job_queue::create(filler), Job_queue::create(filler)};
}
void clear(t& js) {
    Job_queue::clear(js.normal);
    Job_queue::clear(js.low);
}
void start_cycle(t& js, int64_t max) {
    // Each priority gets the full max, replacing what was left: with 500, up to 1000 jobs may
    // start in the cycle.
    Job_queue::start_cycle(js.normal, max);
    Job_queue::start_cycle(js.low, max);
}
void invariant(const t& js) {
    Job_queue::invariant(js.normal);
    Job_queue::invariant(js.low);
}
parenlib::Sexp::t sexp_of_t(const Job_queue::job_converter& sexp_of_job, const t& js) {
    return parenlib::Sexp::list({pair("normal", Job_queue::sexp_of_t(sexp_of_job, js.normal)),
                                 pair("low", Job_queue::sexp_of_t(sexp_of_job, js.low))});
}

}  // namespace nimbic::Jobs
