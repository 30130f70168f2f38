/*
 * Carries vectored writes to a pool thread and brings their results back. `writev` marks the
 * descriptor busy, then queues the request and its waiter side by side. `give_to_pool` takes the
 * whole queue, runs the requests off the scheduler thread and then fills the waiters' ivars. The
 * queue is shared by the whole process and relies on the scheduler lock.
 */
#include "concurrency/unix/io/writer_handoff.hpp"

#include <utility>

#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/scheduler/in_thread.hpp"
#include "concurrency/unix/scheduler/syscall.hpp"

namespace nimbic::Writer::Handoff {

namespace {

using syscall_result = In_thread::result<int64_t>;

// What the pool thread needs: plain descriptors and the vectors, no kernel references.
struct write_request {
    Raw_fd::File_descr descr;
    std::vector<iovec> iovecs;
};
// What stays on the scheduler thread, one entry per request.
struct waiter {
    Raw_fd::t fd;
    Ivar::t<write_result> done;
};
// Entry i of both vectors belongs to the same write; results are matched to waiters by this index.
struct pending {
    std::vector<write_request> requests;
    std::vector<waiter> waiters;
};

// Scheduler state, touched under the scheduler lock only.
pending& queued() {
    static auto* p = new pending();
    return *p;
}

write_result of_syscall(const syscall_result& r) {
    if (r.is_ok()) {
        return Raw_fd::Ok<int64_t>{r.ok_value()};
    }
    return Raw_fd::Error{r.error_value()};
}

void give_to_pool() {
    // Leaves an empty queue behind, so writes arriving while the pool works form the next batch
    // with a job of their own.
    pending p = std::exchange(queued(), pending{});
    auto writes = [requests = std::move(p.requests)] {
        std::vector<syscall_result> results;
        results.reserve(requests.size());
        for (const write_request& r : requests) {
            // An exception or error becomes this request's own result, so the later requests are
            // still made.
            results.push_back(plinth::Result::join(plinth::Result::try_with([&r] {
                return Syscall::syscall(
                    [&r] { return plinth::Bigstring::writev(r.descr, r.iovecs); });
            })));
        }
        return results;
    };
    Deferred::upon(
        In_thread::run_no_exn(std::move(writes), {.name = "writev"}),
        [waiters = std::move(p.waiters)](const In_thread::result<std::vector<syscall_result>>& r) {
            Unix_scheduler::t& s = Fd::detail::scheduler();
            // The counts are given back before the error check and before any ivar is filled,
            // whatever the outcome of the batch.
            for (const waiter& w : waiters) {
                Unix_scheduler::dec_num_active_syscalls_fd(s, w.fd);
            }
            if (r.is_error()) {
                Fd::detail::syscall_in_thread_bug(r.error_value());
            }
            for (size_t i = 0; i < waiters.size(); ++i) {
                Ivar::fill(waiters[i].done, of_syscall(r.ok_value()[i]));
            }
        });
}

}  // namespace

Deferred::t<write_result> writev(const Raw_fd::t& fd, std::vector<iovec> iovecs) {
    if (std::holds_alternative<Raw_fd::Already_closed>(Raw_fd::inc_num_active_syscalls(fd))) {
        return Deferred::return_(write_result{Raw_fd::Already_closed{}});
    }
    pending& p = queued();
    // A non-empty queue means that a job is already scheduled, so this test must come before the
    // push below.
    if (p.requests.empty()) {
        // Behind every low-priority job queued so far, so writers started with this one join.
        Monitor::schedule(give_to_pool, {.priority = Priority::t::Low});
    }
    Ivar::t<write_result> done = Ivar::create<write_result>();
    p.requests.push_back(write_request{fd->file_descr, std::move(iovecs)});
    p.waiters.push_back(waiter{fd, done});
    return Ivar::read(done);
}

}  // namespace nimbic::Writer::Handoff
