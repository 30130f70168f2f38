/*
 * Builds the contexts that jobs carry, derives new ones from old and prints them. When create_like
 * or record_backtrace changes something, it builds a new record through create and leaves its
 * source untouched. The main context is built on two holes, which lets it exist before its monitor
 * and work group do; monitor and work_group can read it only once those are filled.
 */
#include "concurrency/kernel/core/execution_context.hpp"

#include "concurrency/kernel/core/monitor.hpp"

namespace nimbic::Execution_context {

record::record(Backpatched::t<Work_group::t> w, Backpatched::t<Monitor::t> m, Priority::t p,
               history h)
    : work_group(std::move(w)), monitor(std::move(m)), priority(p),
      backtrace_history(std::move(h)) {}
record::~record() = default;

t create(Backpatched::t<Work_group::t> work_group, Backpatched::t<Monitor::t> monitor,
         Priority::t priority, history backtrace_history) {
    return t(new record(std::move(work_group), std::move(monitor), priority,
                        std::move(backtrace_history)));
}

const Monitor::t& monitor(const t& c) {
    return Backpatched::get_exn(c->monitor);
}
const Work_group::t& work_group(const t& c) {
    return Backpatched::get_exn(c->work_group);
}

t create_like(const t& c, const create_like_options& o) {
    // A field not given is passed on in its backpatched form, without get_exn, so deriving from
    // main works while its holes are still empty.
    return create(o.work_group ? Backpatched::create(*o.work_group) : c->work_group,
                  o.monitor ? Backpatched::create(*o.monitor) : c->monitor,
                  o.priority.value_or(c->priority), c->backtrace_history);
}

const Backpatched::Hole::t<Work_group::t>& main_work_group_hole() {
    static const auto h = Backpatched::Hole::create<Work_group::t>("work group");
    return h;
}
const Backpatched::Hole::t<Monitor::t>& main_monitor_hole() {
    // Being static, this is one hole for all callers: the one main is built on is the one
    // Monitor's init fills.
    static const auto h = Backpatched::Hole::create<Monitor::t>("monitor");
    return h;
}
const t& main() {
    static const t m = create(Backpatched::of_hole(main_work_group_hole()),
                              Backpatched::of_hole(main_monitor_hole()), Priority::t::Normal, {});
    return m;
}

t record_backtrace(const t& c) {
    // The lookup is done once and its outcome kept, success or error; the function it yields is
    // called anew below for each context.
    static const auto capture = Backtrace::get();
    if (!capture.is_ok()) {
        return c;
    }
    return create(c->work_group, c->monitor, c->priority,
                  c->backtrace_history.cons(capture.ok_value()()));
}

parenlib::Sexp::t sexp_of_t(const t& c) {
    namespace Sexp = parenlib::Sexp;
    auto pair = [](const char* n, Sexp::t v) { return Sexp::list({Sexp::atom(n), std::move(v)}); };
    // Prints the backpatched values themselves, since going through monitor or work_group would
    // raise on an empty hole.
    return Sexp::list(
        {pair("work_group", Backpatched::sexp_of_t(Work_group::sexp_of_t, c->work_group)),
         pair("monitor", Backpatched::sexp_of_t(Monitor::sexp_of_t, c->monitor)),
         pair("priority", Priority::sexp_of_t(c->priority)),
         pair("backtrace_history", sexp_of_backtrace_history(backtrace_history(c)))});
}

parenlib::Sexp::t sexp_of_backtrace_history(const std::vector<Backtrace::t>& h) {
    std::vector<parenlib::Sexp::t> forms;
    for (const auto& b : h) {
        forms.push_back(Backtrace::sexp_of_t(b));
    }
    return parenlib::Sexp::list(std::move(forms));
}

}  // namespace nimbic::Execution_context
