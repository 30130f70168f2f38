// The members each kernel unit keeps to itself stay out of a caller's reach. A probe names a
// member through a view of the unit and a fallback of the same name: if the unit offers the
// member, the lookup is ambiguous and this file does not compile. The fields of an abstract
// record are probed with requires-expressions, which are false for what it keeps private.

#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/config.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/events.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/thread_pool.hpp"
#include "concurrency/kernel/deferred/deferred_map.hpp"
#include "concurrency/kernel/deferred/nimbic_or_error.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"
#include "concurrency/kernel/pipes/pipe_fold.hpp"
#include "concurrency/kernel/pipes/pipe_map.hpp"
#include "concurrency/kernel/pipes/pipe_transfer.hpp"
#include "concurrency/kernel/pipes/throttle.hpp"

namespace {
namespace Unit_probe {
namespace Fallback {
// Each constant is false, so a probe written as `!View::name` holds when lookup finds only the
// fallback. A name must be listed here before it can be probed, since otherwise a properly hidden
// member would be found nowhere and the probe would not compile. One entry serves every view, as
// with `seqmap` and `Fields`, which are probed in several.
inline constexpr bool add_jobs_for_handlers = false;
inline constexpr bool Debug_tag = false;
inline constexpr bool help_message = false;
inline constexpr bool usage = false;
inline constexpr bool field_descriptions = false;
inline constexpr bool job = false;
inline constexpr bool Fields = false;
inline constexpr bool seqmap = false;
inline constexpr bool at_times = false;
inline constexpr bool heap_element = false;
inline constexpr bool fold_gen = false;
inline constexpr bool iter_gen = false;
inline constexpr bool with_error_to_current_monitor = false;
inline constexpr bool map_gen = false;
inline constexpr bool link = false;
inline constexpr bool transfer_gen = false;
inline constexpr bool take_one = false;
inline constexpr bool take_all = false;
inline constexpr bool take_at_most = false;
inline constexpr bool update_pushback = false;
inline constexpr bool values_sent_downstream_and_flushed = false;
inline constexpr bool start = false;
inline constexpr bool Internal_job = false;
inline constexpr bool one_job_runner = false;
inline constexpr bool kill = false;
inline constexpr bool stream_iter = false;
inline constexpr bool critical_section = false;
inline constexpr bool create_thread = false;
inline constexpr bool inc_unfinished_work = false;
inline constexpr bool assign_available_thread_to = false;
inline constexpr bool assign_thread = false;
inline constexpr bool unassign_thread = false;
inline constexpr bool delta_assigned_threads = false;
inline constexpr bool idle_thread = false;
inline constexpr bool update_want_a_thread = false;
inline constexpr bool maybe_reassign_thread = false;
// From here on the names are common ones that a unit may well offer openly. That does no harm by
// itself: a clash arises only where a view is asked for the name, and these are asked only of the
// pool's nested units.
inline constexpr bool create = false;
inline constexpr bool enqueue_work = false;
inline constexpr bool stop = false;
inline constexpr bool set_name = false;
inline constexpr bool set_priority = false;
inline constexpr bool invariant = false;
}  // namespace Fallback
// A view declares nothing itself, so a qualified lookup in it searches both namespaces named by
// its directives. If `Ivar` offered `add_jobs_for_handlers`, the lookup would find that and the
// fallback, two different entities, and be rejected. The constants must not be declared in the
// view directly: lookup would stop there and no longer see the unit at all.
#define KERNEL_UNIT_VIEW(VIEW, UNIT)                                                               \
    namespace VIEW {                                                                               \
    using namespace UNIT;                                                                          \
    using namespace Fallback;                                                                      \
    }
// The units are named in full because the views reuse their names, and a plain `Ivar` in here
// would mean the view. Directives do not reach into nested namespaces, so inner units such as
// `Event`, `Consumer` and `Work_group` need views of their own.
KERNEL_UNIT_VIEW(Ivar, ::nimbic::Ivar)
KERNEL_UNIT_VIEW(Config, ::nimbic::Config)
KERNEL_UNIT_VIEW(Deferred, ::nimbic::Deferred)
KERNEL_UNIT_VIEW(Deferred_map, ::nimbic::Deferred::Map)
KERNEL_UNIT_VIEW(Or_error, ::nimbic::Nimbic_or_error)
KERNEL_UNIT_VIEW(Clock, ::nimbic::Clock)
KERNEL_UNIT_VIEW(Events, ::nimbic::Events)
KERNEL_UNIT_VIEW(Event, ::nimbic::Events::Event)
KERNEL_UNIT_VIEW(Monitor, ::nimbic::Monitor)
KERNEL_UNIT_VIEW(Pipe, ::nimbic::Pipe)
KERNEL_UNIT_VIEW(Consumer, ::nimbic::Pipe::Consumer)
KERNEL_UNIT_VIEW(Throttle, ::nimbic::Throttle)
KERNEL_UNIT_VIEW(Thread_pool, ::nimbic::Thread_pool)
KERNEL_UNIT_VIEW(Pool_thread, ::nimbic::Thread_pool::Thread)
KERNEL_UNIT_VIEW(Work_group, ::nimbic::Thread_pool::Work_group)
KERNEL_UNIT_VIEW(Helper_thread, ::nimbic::Thread_pool::Helper_thread)
#undef KERNEL_UNIT_VIEW

static_assert(!Ivar::add_jobs_for_handlers);
// When a member becomes visible, the compiler reports an ambiguous name in the condition rather
// than a failed assertion.
static_assert(!Config::Debug_tag && !Config::help_message && !Config::usage &&
              !Config::field_descriptions);
// `seqmap` is checked in both units, since hiding it in one says nothing about the other.
static_assert(!Deferred::seqmap && !Or_error::seqmap && !Deferred_map::job &&
              !Deferred_map::Fields);
// `Fields` is asked of `Events` and of `Event` separately, because a lookup in the outer unit does
// not look inside the inner one.
static_assert(!Clock::at_times && !Events::Fields && !Event::Fields && !Event::heap_element);
static_assert(!Monitor::stream_iter);
// A namespace shows only what the included headers have declared. A probe for a member declared in
// a further header of the unit proves something only while that header is included above.
static_assert(!Pipe::fold_gen && !Pipe::iter_gen && !Pipe::with_error_to_current_monitor &&
              !Pipe::map_gen && !Pipe::link && !Pipe::transfer_gen && !Pipe::take_one &&
              !Pipe::take_all && !Pipe::take_at_most && !Pipe::update_pushback &&
              !Consumer::values_sent_downstream_and_flushed && !Consumer::start);
static_assert(!Throttle::Internal_job && !Throttle::one_job_runner && !Throttle::kill);
// To guard another internal function, add its name to the fallbacks and to the assertion of its
// unit; one without the other checks nothing or fails to compile.
static_assert(!Thread_pool::critical_section && !Thread_pool::create_thread &&
              !Thread_pool::inc_unfinished_work && !Thread_pool::assign_available_thread_to &&
              !Thread_pool::assign_thread && !Thread_pool::unassign_thread &&
              !Thread_pool::delta_assigned_threads && !Thread_pool::idle_thread &&
              !Thread_pool::update_want_a_thread && !Thread_pool::maybe_reassign_thread);
// These are functions of the nested units, so they are asked of the inner views and not of
// `Thread_pool`.
static_assert(!Pool_thread::create && !Pool_thread::enqueue_work && !Pool_thread::stop &&
              !Pool_thread::set_name && !Pool_thread::set_priority && !Work_group::invariant &&
              !Helper_thread::Fields);

// A helper thread's handle reaches none of its record's fields: callers read the two defaults
// through their accessors.
template <typename H>
constexpr bool helper_thread_offers_fields = requires(const H& h) {
    // The handle type is a template parameter so that a missing or private member makes the
    // expression false instead of stopping compilation. Every field has its own
    // requires-expression, joined by `||`: a single one listing them all would be true only if all
    // were reachable, and one exposed field would go unnoticed.
    h->in_pool;
}
|| requires(const H& h) {
    h->is_in_use;
}
|| requires(const H& h) {
    h->thread;
}
|| requires(const H& h) {
    h->work_group;
}
|| requires(const H& h) {
    h->default_name;
}
|| requires(const H& h) {
    h->default_priority;
}
|| requires(const H& h) {
    h->fields_;
};
// Applies the probe to the real handle type. A new field of the record needs its own clause above,
// since the result covers just the names listed there.
static_assert(!helper_thread_offers_fields<nimbic::Thread_pool::Helper_thread::t>);
}  // namespace Unit_probe
}  // namespace
