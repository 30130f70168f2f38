/*
 * Pins the field descriptors of the kernel's records: their names, their order and which of them
 * have setters. `described` turns a `Fields` list into strings that a table compares with the
 * expected ones; the fixture test then reads and writes a live scheduler and monitor through
 * descriptors picked by index. `field<N>` counts from zero in the listed order, so moving a field
 * can break both tests.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/kernel/core/clock_event.hpp"
#include "concurrency/kernel/core/events.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/raw_scheduler.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"
#include "concurrency/kernel/core/thread_pool.hpp"
#include "concurrency/kernel/deferred/deferred_map.hpp"

namespace {

using namespace nimbic;
namespace Field = parenlib::Slotgen::Field;
using Names = std::vector<std::string>;

class Kernel_fields : public nimbic::test::kernel {};

// Each field's name, marked when the field has a setter.
template <typename Fields>
Names described() {
    // The lambda is generic so that it can take descriptors of different types. A field `now` with
    // a setter comes out as "now (mutable)", one without as its bare name.
    return Fields::map_poly([](const auto& d) {
        return std::string(Field::name(d)) + (d.is_mutable ? " (mutable)" : "");
    });
}

// Only types are inspected, so no fixture is needed. The suite has its own name because googletest
// does not let `TEST` and `TEST_F` share one.
TEST(Kernel_fields_names, FieldsInOrderWithSettersOnlyWhereTheyChange) {
    struct row {
        Names got, want;
    };
    const row rows[] = {
        {described<Jobs::Fields>(), {"normal", "low"}},
        {described<Execution_context::Fields>(),
         {"work_group", "monitor", "priority", "backtrace_history"}},
        {described<Raw_scheduler::Fields>(),
         {"check_access (mutable)", "jobs", "main_execution_context (mutable)",
          "current_execution_context (mutable)", "max_num_jobs_per_priority_per_cycle (mutable)",
          "uncaught_exn (mutable)", "num_jobs_run (mutable)", "cycle_count (mutable)",
          "cycle_start (mutable)", "last_cycle_time (mutable)", "cycle_times",
          "last_cycle_num_jobs (mutable)", "cycle_num_jobs", "events"}},
        {described<Monitor::Fields>(),
         {"name", "here", "id", "parent", "errors", "has_seen_error (mutable)",
          "someone_is_listening (mutable)"}},
        {described<Monitor::Error_fields>(), {"exn", "backtrace", "backtrace_history", "monitor"}},
        {described<Events::detail::Fields<int64_t>>(), {"events", "now (mutable)"}},
        {described<Events::Event::detail::Fields<int64_t>>(),
         {"at", "value", "heap_element (mutable)"}},
        {described<Deferred::Map::detail::Fields<int64_t, std::string, bool>>(),
         {"key", "data", "result (mutable)"}},
        {described<Thread_pool::Fields>(),
         {"id", "is_in_use (mutable)", "mutex", "default_priority", "max_num_threads",
          "num_assigned_threads (mutable)", "num_reserved_threads (mutable)",
          "num_threads (mutable)", "threads (mutable)", "available_threads (mutable)",
          "unfinished_work (mutable)", "work_groups", "work_groups_that_want_a_thread"}},
        {described<Thread_pool::Thread::Fields>(),
         {"name (mutable)", "thread_id (mutable)", "is_assigned (mutable)", "priority (mutable)",
          "kind (mutable)", "unfinished_work (mutable)", "work_queue"}},
        {described<Thread_pool::Work_fields>(), {"name", "work_group", "doit", "priority"}},
        {described<Thread_pool::Work_group::Fields>(),
         {"in_pool", "is_in_use (mutable)", "min_assignable_threads", "max_assigned_threads",
          "num_assigned_threads (mutable)", "unfinished_work (mutable)", "work_queue",
          "work_groups_elt (mutable)", "want_a_thread_elt (mutable)"}},
        {described<Thread_pool::Helper_thread::detail::Fields>(),
         {"in_pool", "is_in_use (mutable)", "thread", "work_group", "default_name",
          "default_priority"}},
    };
    // The index is printed on failure because the strings do not name the record they belong to; 0
    // is `Jobs`.
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rows[i].got, rows[i].want) << i;
    }
}

// Accessors read and setters write the live records.
TEST_F(Kernel_fields, AccessorsAndSettersReachTheRecords) {
    using S = Raw_scheduler::Fields;
    Raw_scheduler::t& s = sched();
    // Index 4 is `max_num_jobs_per_priority_per_cycle`, the fifth name in the scheduler's row
    // above. The fixture's scheduler starts with 500, which the setter then replaces by 3.
    EXPECT_EQ(Field::get(S::field<4>, s), 500);
    (*Field::setter(S::field<4>))(s, 3);
    EXPECT_EQ(s.max_num_jobs_per_priority_per_cycle, 3);
    // Index 1 is `jobs`, which has no setter: the optional is empty, so `*` on it is valid only
    // for fields marked mutable.
    EXPECT_FALSE(Field::setter(S::field<1>).has_value());
    // Comparing pointers shows that the getter reaches the very context the scheduler holds, not
    // an equal one.
    EXPECT_EQ(Field::get(S::field<2>, s).get(), s.main_execution_context.get());

    Monitor::t m = Monitor::create({});
    (*Field::setter(Monitor::Fields::field<6>))(*m, true);
    EXPECT_TRUE(m->someone_is_listening);
    EXPECT_EQ(Field::get(Monitor::Fields::field<2>, *m), m->id);
    // A monitor created with `{}` has the current monitor as its parent, so index 3 must give that
    // same object.
    EXPECT_EQ(Field::get(Monitor::Fields::field<3>, *m).get(), Monitor::current().get());
}

}  // namespace
