#pragma once

// What a job runs under: the monitor that receives its exceptions, its priority, the work
// group of its blocking calls and, when recording is on, the backtraces that led to it.
// Contexts are immutable and shared by reference; the main context's monitor and work group
// are holes filled when those are created.

#include <optional>
#include <string>
#include <vector>

#include "base/plinth/lib/system/backtrace.hpp"
#include "base/plinth/lib/utility/fqueue.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/objects/backpatched.hpp"
#include "concurrency/kernel/objects/kernel_object.hpp"
#include "concurrency/kernel/objects/priority.hpp"
#include "concurrency/kernel/objects/work_group.hpp"

namespace nimbic::Monitor {
struct record;
using t = Kernel_object::ref<record>;
}  // namespace nimbic::Monitor

namespace nimbic {
namespace Backtrace = plinth::Backtrace;
}  // namespace nimbic

namespace nimbic::Execution_context {

// Most recent first. A context that records one more backtrace shares the history below it,
// so deriving a context allocates one record and one cell.
using history = plinth::Fqueue::detail::plist<Backtrace::t>;

struct record : Kernel_object::t {
    record(Backpatched::t<Work_group::t> w, Backpatched::t<Monitor::t> m, Priority::t p, history h);
    ~record() override;
    const Backpatched::t<Work_group::t> work_group;
    const Backpatched::t<Monitor::t> monitor;
    const Priority::t priority;
    const history backtrace_history;
};
constexpr auto describe(parenlib::tag<record>) {
    return parenlib::record<record>(
        "Execution_context.t", parenlib::field("work_group", &record::work_group),
        parenlib::field("monitor", &record::monitor),
        parenlib::field("priority", &record::priority),
        parenlib::field("backtrace_history", &record::backtrace_history));
}
using Fields = parenlib::Fields<record>;
using t = Kernel_object::ref<const record>;

t create(Backpatched::t<Work_group::t> work_group, Backpatched::t<Monitor::t> monitor,
         Priority::t priority, history backtrace_history);

inline Priority::t priority(const t& c) noexcept {
    return c->priority;
}
// A copy, most recent first.
inline std::vector<Backtrace::t> backtrace_history(const t& c) {
    return c->backtrace_history.to_vector();
}
// Raise Failure "attempt to get monitor before filling it" while the main context's hole is
// empty (likewise "work group").
const Monitor::t& monitor(const t& c);
const Work_group::t& work_group(const t& c);

struct create_like_options {
    std::optional<Work_group::t> work_group = std::nullopt;
    std::optional<Monitor::t> monitor = std::nullopt;
    std::optional<Priority::t> priority = std::nullopt;
};
// `c` with the given fields replaced (a given work group or monitor is stored as `Simple`).
t create_like(const t& c, const create_like_options& o);

const t& main();
const Backpatched::Hole::t<Work_group::t>& main_work_group_hole();
const Backpatched::Hole::t<Monitor::t>& main_monitor_hole();

// `c` with the current backtrace in front of its history; `c` itself where the platform
// captures none.
t record_backtrace(const t& c);
inline void invariant(const t&) noexcept {}
parenlib::Sexp::t sexp_of_t(const t& c);
// The list of the backtraces' forms.
parenlib::Sexp::t sexp_of_backtrace_history(const std::vector<Backtrace::t>& h);

}  // namespace nimbic::Execution_context
