#pragma once

// A bounded pool of operating-system threads that runs blocking work for the scheduler. Work
// goes to a work group, which caps the threads it may occupy and may have threads reserved for
// it, or to a helper thread, one pool thread a client holds for itself. Threads are created
// only when work needs one and none is idle, never more than `max_num_threads`, and reused
// until the pool is finished. Every operation that changes the bookkeeping runs under the
// pool's one lock and reports misuse as an error result; work runs without the lock.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/bag.hpp"
#include "base/plinth/lib/containers/doubly_linked.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/system/linux_ext.hpp"
#include "base/plinth/lib/system/nano_mutex.hpp"
#include "base/plinth/lib/system/squeue.hpp"
#include "base/sexp/conv/record.hpp"

namespace nimbic::Thread_pool {

namespace Priority = plinth::Linux_ext::Priority;
using plinth::unit;

// When true, every public operation checks the invariant as it ends.
inline bool check_invariant = false;

namespace Work_group {
struct record;
}  // namespace Work_group

// One item of work: run under `name` and `priority`, charged to `work_group`.
struct Work {
    std::string name;
    std::shared_ptr<Work_group::record> work_group;
    std::function<void()> doit;
    Priority::t priority;
};
constexpr auto describe(parenlib::tag<Work>) {
    using parenlib::field;
    return parenlib::record<Work>("thread_pool.Work.t", field("name", &Work::name),
                                  field("work_group", &Work::work_group),
                                  field("doit", &Work::doit), field("priority", &Work::priority));
}
using Work_fields = parenlib::Fields<Work>;

namespace Thread {
enum class kind_t { General, Helper };
struct Stop {};
using elt = std::variant<Stop, Work>;
struct record {
    // Every field but the queue changes only under the pool's lock; `name` and `priority`
    // change on the thread itself.
    std::string name;
    std::optional<int64_t> thread_id;
    bool is_assigned = false;
    Priority::t priority;
    kind_t kind = kind_t::General;
    int64_t unfinished_work = 0;
    plinth::Squeue::t<elt> work_queue = plinth::Squeue::create<elt>(1);
};
constexpr auto describe(parenlib::tag<record>) {
    using parenlib::field;
    return parenlib::record<record>("thread_pool.Thread.t", field("name", &record::name).mutable_(),
                                    field("thread_id", &record::thread_id).mutable_(),
                                    field("is_assigned", &record::is_assigned).mutable_(),
                                    field("priority", &record::priority).mutable_(),
                                    field("kind", &record::kind).mutable_(),
                                    field("unfinished_work", &record::unfinished_work).mutable_(),
                                    field("work_queue", &record::work_queue));
}
using Fields = parenlib::Fields<record>;
using t = std::shared_ptr<record>;
}  // namespace Thread

namespace Work_group {
// Changed only under the pool's lock; the counts and the flag are atomic so that the group's
// diagnostic reads them without it.
struct record {
    int64_t in_pool;
    std::atomic<bool> is_in_use = true;
    int64_t min_assignable_threads;
    int64_t max_assigned_threads;
    std::atomic<int64_t> num_assigned_threads = 0;
    std::atomic<int64_t> unfinished_work = 0;
    std::deque<Work> work_queue;
    std::optional<plinth::Bag::Elt::t<std::shared_ptr<record>>> work_groups_elt;
    std::optional<plinth::Doubly_linked::Elt::t<std::shared_ptr<record>>> want_a_thread_elt;
};
constexpr auto describe(parenlib::tag<record>) {
    using parenlib::field;
    return parenlib::record<record>(
        "thread_pool.Work_group.t", field("in_pool", &record::in_pool),
        field("is_in_use", &record::is_in_use).mutable_(),
        field("min_assignable_threads", &record::min_assignable_threads),
        field("max_assigned_threads", &record::max_assigned_threads),
        field("num_assigned_threads", &record::num_assigned_threads).mutable_(),
        field("unfinished_work", &record::unfinished_work).mutable_(),
        field("work_queue", &record::work_queue),
        field("work_groups_elt", &record::work_groups_elt).mutable_(),
        field("want_a_thread_elt", &record::want_a_thread_elt).mutable_());
}
using Fields = parenlib::Fields<record>;
// The public handle.
struct t {
    std::shared_ptr<record> work_group;
};
// Reads the atomic fields only, without the lock.
parenlib::Sexp::t sexp_of_t(const t& g);
}  // namespace Work_group

namespace Helper_thread {
namespace detail {
struct fields {
    int64_t in_pool;
    bool is_in_use = true;
    Thread::t thread;
    std::shared_ptr<Work_group::record> work_group;
    std::string default_name;
    Priority::t default_priority;
};
constexpr auto describe(parenlib::tag<fields>) {
    using parenlib::field;
    return parenlib::record<fields>(
        "thread_pool.Helper_thread.t", field("in_pool", &fields::in_pool),
        field("is_in_use", &fields::is_in_use).mutable_(), field("thread", &fields::thread),
        field("work_group", &fields::work_group), field("default_name", &fields::default_name),
        field("default_priority", &fields::default_priority));
}
using Fields = parenlib::Fields<fields>;
struct access;
}  // namespace detail

// Abstract: only the pool reaches the fields; callers read the two defaults through their
// accessors.
class record {
    friend struct detail::access;
    record(detail::fields f, plinth::Nano_mutex::t pool_mutex)
        : fields_(std::move(f)), pool_mutex_(std::move(pool_mutex)) {}
    detail::fields fields_;
    // The lock of the pool it came from, which guards its fields and its thread's.
    plinth::Nano_mutex::t pool_mutex_;
};
using t = std::shared_ptr<record>;

namespace detail {
struct access {
    static fields& of(record& h) { return h.fields_; }
    static const fields& of(const record& h) { return h.fields_; }
    static const plinth::Nano_mutex::t& pool_mutex(const record& h) { return h.pool_mutex_; }
    static t make(fields f, plinth::Nano_mutex::t pool_mutex) {
        return t(new record(std::move(f), std::move(pool_mutex)));
    }
};
}  // namespace detail

const std::string& default_name(const t& h);
Priority::t default_priority(const t& h);
// Read under its pool's lock, taken unless the calling thread holds it.
parenlib::Sexp::t sexp_of_t(const t& h);
}  // namespace Helper_thread

struct record {
    record(int64_t max_num_threads, Priority::t default_priority);
    // Lets go of the groups still in use: each holds its place in the pool's lists.
    ~record();
    record(const record&) = delete;
    record& operator=(const record&) = delete;
    const int64_t id;
    std::atomic<bool> is_in_use = true;
    plinth::Nano_mutex::t mutex = plinth::Nano_mutex::create();
    const Priority::t default_priority;
    const int64_t max_num_threads;
    int64_t num_assigned_threads = 0;
    int64_t num_reserved_threads = 0;
    std::atomic<int64_t> num_threads = 0;
    // Newest first.
    std::deque<Thread::t> threads;
    // The most recently idled at the back.
    std::vector<Thread::t> available_threads;
    int64_t unfinished_work = 0;
    plinth::Bag::t<std::shared_ptr<Work_group::record>> work_groups;
    plinth::Doubly_linked::t<std::shared_ptr<Work_group::record>> work_groups_that_want_a_thread;
};
constexpr auto describe(parenlib::tag<record>) {
    using parenlib::field;
    return parenlib::record<record>(
        "thread_pool.t", field("id", &record::id),
        field("is_in_use", &record::is_in_use).mutable_(), field("mutex", &record::mutex),
        field("default_priority", &record::default_priority),
        field("max_num_threads", &record::max_num_threads),
        field("num_assigned_threads", &record::num_assigned_threads).mutable_(),
        field("num_reserved_threads", &record::num_reserved_threads).mutable_(),
        field("num_threads", &record::num_threads).mutable_(),
        field("threads", &record::threads).mutable_(),
        field("available_threads", &record::available_threads).mutable_(),
        field("unfinished_work", &record::unfinished_work).mutable_(),
        field("work_groups", &record::work_groups),
        field("work_groups_that_want_a_thread", &record::work_groups_that_want_a_thread));
}
using Fields = parenlib::Fields<record>;
using t = std::shared_ptr<record>;

// Fails with "Thread_pool.create max_num_threads was < 1".
plinth::Or_error::t<t> create(int64_t max_num_threads);
// Stops every thread once no work and no helper thread is left; finishing twice is harmless.
plinth::Or_error::t<unit> finished_with(const t& pool);
int64_t max_num_threads(const t& pool);
int64_t num_threads(const t& pool);
Priority::t default_priority(const t& pool);
// Takes the lock: the calling thread must not hold it.
void invariant(const t& pool);
// A diagnostic; the record is read under the lock, taken unless the calling thread holds it.
parenlib::Sexp::t sexp_of_t(const t& pool);

struct work_group_options {
    std::optional<int64_t> min_assignable_threads = std::nullopt;
    std::optional<int64_t> max_assigned_threads = std::nullopt;
};
plinth::Or_error::t<Work_group::t> create_work_group(const t& pool, work_group_options o = {});
struct work_options {
    std::optional<Priority::t> priority = std::nullopt;
    std::optional<std::string> name = std::nullopt;
};
// Unnamed work runs on a thread named "thread-pool thread". A thread the system refuses to
// start is an error, and the pool is left as it was.
plinth::Or_error::t<unit> add_work_for_group(const t& pool, const Work_group::t& group,
                                             std::function<void()> doit, work_options o = {});
// Gives back the group's reservation; groups waiting for a thread take the freed room at once.
// When a thread they need cannot start, nothing changes: the group stays in use, the waiting
// work waits, and the error is the answer.
plinth::Or_error::t<unit> finished_with_work_group(const t& pool, const Work_group::t& group);

// Takes one thread out of the group's share; its work runs on it in order, under the name
// "helper_thread" unless told otherwise.
plinth::Or_error::t<Helper_thread::t>
create_helper_thread(const t& pool, const Work_group::t& group, work_options o = {});
plinth::Or_error::t<unit> add_work_for_helper_thread(const t& pool, const Helper_thread::t& h,
                                                     std::function<void()> doit,
                                                     work_options o = {});
plinth::Or_error::t<unit> finished_with_helper_thread(const t& pool, const Helper_thread::t& h);

}  // namespace nimbic::Thread_pool
