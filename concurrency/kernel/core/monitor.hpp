#pragma once

// Monitors: the tree that receives the exceptions raised by jobs. An error sent to a monitor
// is wrapped once (`Error_`) and delivered to the nearest monitor at or above it that someone
// listens to; with no listener up to the main monitor it becomes the scheduler's uncaught
// exception. Also the ways to run code under a monitor and observe what it raises.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/core/source_code_position.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/execution_context.hpp"
#include "concurrency/kernel/core/raw_scheduler.hpp"
#include "concurrency/kernel/core/tail.hpp"

namespace nimbic::Raw_monitor {
// Abandons the computation that started an orderly shutdown; dropped at the top of the tree.
class Shutdown : public parenlib::Exception {};
}  // namespace nimbic::Raw_monitor

namespace nimbic::Monitor {

struct record final : Kernel_object::t {
    record(plinth::Info::t name, std::optional<plinth::Source_code_position::t> here, int64_t id,
           Monitor::t parent)
        : name(std::move(name)), here(std::move(here)), id(id), parent(std::move(parent)) {}
    const plinth::Info::t name;
    const std::optional<plinth::Source_code_position::t> here;
    const int64_t id;
    const Monitor::t parent;  // null for the main monitor
    const Tail::t<std::exception_ptr> errors = Tail::create<std::exception_ptr>();
    bool has_seen_error = false;
    bool someone_is_listening = false;
};
constexpr auto describe(parenlib::tag<record>) {
    using parenlib::field;
    return parenlib::record<record>(
        "Monitor.t", field("name", &record::name), field("here", &record::here),
        field("id", &record::id), field("parent", &record::parent),
        field("errors", &record::errors),
        field("has_seen_error", &record::has_seen_error).mutable_(),
        field("someone_is_listening", &record::someone_is_listening).mutable_());
}
using Fields = parenlib::Fields<record>;

// The wrapped form of every error delivered to a monitor.
struct error_record {
    std::exception_ptr exn;
    std::vector<std::string> backtrace;
    std::vector<Backtrace::t> backtrace_history;
    Monitor::t monitor;
};
constexpr auto describe(parenlib::tag<error_record>) {
    using parenlib::field;
    return parenlib::record<error_record>(
        "Monitor.Error_", field("exn", &error_record::exn),
        field("backtrace", &error_record::backtrace),
        field("backtrace_history", &error_record::backtrace_history),
        field("monitor", &error_record::monitor));
}
using Error_fields = parenlib::Fields<error_record>;
class Error_ : public parenlib::Exception {
public:
    explicit Error_(error_record r) : r_(std::move(r)) {}
    const error_record& get() const noexcept { return r_; }

private:
    error_record r_;
};
parenlib::Sexp::t sexp_of_error_record(const error_record& r);

struct create_options {
    std::optional<plinth::Source_code_position::t> here = std::nullopt;
    std::optional<plinth::Info::t> info = std::nullopt;
    std::optional<std::string> name = std::nullopt;
};
// A new monitor under the current one.
t create(const create_options& o = {});
inline const plinth::Info::t& name(const t& m) noexcept {
    return m->name;
}
inline bool has_seen_error(const t& m) noexcept {
    return m->has_seen_error;
}
const t& main();
const t& current();
// Marks the monitor listened to; the errors delivered to it from now on.
Nimbic_stream::t<std::exception_ptr> errors(const t& m);
// The next error delivered to the monitor's stream; does not mark it listened to.
Deferred::t<std::exception_ptr> error(const t& m);
// The exception as first raised, out of its wrapper.
std::exception_ptr extract_exn(const std::exception_ptr& e);
// `e` for a thread other than the scheduler's to keep, print and drop: a wrapped error is
// copied with a copy of its monitors as they are now, which no job uses, so it holds no kernel
// object that the scheduler counts. Any other exception is itself. Under the lock.
std::exception_ptr detach(const std::exception_ptr& e);

// `Get`: the backtrace the exception being delivered recorded; or a given text.
struct Get {};
struct Backtrace_text {
    std::string text;
};
using backtrace_arg = std::optional<std::variant<Get, Backtrace_text>>;
// Delivers `e`; never raises.
void send_exn(const t& m, const std::exception_ptr& e, const backtrace_arg& backtrace = {});
// One entry per monitor from `m` up to the main monitor.
parenlib::Sexp::t sexp_of_t(const t& m);

// ---- running code under a monitor ----

struct context_options {
    std::optional<Work_group::t> work_group = std::nullopt;
    std::optional<t> monitor = std::nullopt;
    std::optional<Priority::t> priority = std::nullopt;
};
Execution_context::t derived_context(const context_options& o);

// `f()` now with `c` current; Error when it raised (the exception then went to `c`'s
// monitor). Never raises.
template <typename F>
auto within_context(const Execution_context::t& c, F&& f)
    -> plinth::Result::t<std::invoke_result_t<F&>, plinth::unit> {
    using R = std::invoke_result_t<F&>;
    Raw_scheduler::t& s = Raw_scheduler::t_();
    try {
        if constexpr (std::is_void_v<R>) {
            Raw_scheduler::with_execution_context(s, c, f);
            return plinth::Result::ok_unit;
        } else {
            return plinth::Result::Ok(Raw_scheduler::with_execution_context(s, c, f));
        }
    } catch (...) {
        send_exn(Execution_context::monitor(c), std::current_exception(), Get{});
        return plinth::Result::Error(plinth::unit{});
    }
}
template <typename F>
void within(F&& f, const context_options& o = {}) {
    within_context(derived_context(o), [&] {
        f();
        return plinth::unit{};
    });
}
// `within'`
template <typename F>
auto within_(F&& f, const context_options& o = {}) -> std::invoke_result_t<F&> {
    using D = std::invoke_result_t<F&>;
    auto r = within_context(derived_context(o), f);
    return r.is_ok() ? r.ok_value()
                     : Deferred::never<typename Deferred::is_deferred<D>::value_type>();
}
template <typename F>
auto within_v(F&& f, const context_options& o = {}) -> std::optional<std::invoke_result_t<F&>> {
    auto r = within_context(derived_context(o), f);
    return r.is_ok() ? std::optional(r.ok_value()) : std::nullopt;
}
template <typename F>
void schedule(F f, const context_options& o = {}) {
    Raw_scheduler::add_job(
        Raw_scheduler::t_(),
        Job::create(
            derived_context(o), [f = std::move(f)](plinth::unit) mutable { f(); }, plinth::unit{}));
}
// `schedule'`
template <typename F>
auto schedule_(F f, const context_options& o = {}) -> std::invoke_result_t<F&> {
    using T = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    Ivar::t<T> r = Ivar::create<T>();
    schedule([f = std::move(f),
              r]() mutable { Deferred::upon(f(), [r](const T& v) { Ivar::fill(r, v); }); },
             o);
    return Ivar::read(r);
}

enum class run { Schedule, Now };
enum class rest { Ignore, Raise };
struct try_with_options {
    std::optional<plinth::Source_code_position::t> here = std::nullopt;
    std::optional<plinth::Info::t> info = std::nullopt;
    std::string name = "try_with";
    enum run run = run::Schedule;
    enum rest rest = rest::Ignore;
};

namespace detail {
// Calls `f` on each element of `s`, registering for the next element first, so a raising
// `f` does not stop the walk.
void stream_iter(const Nimbic_stream::t<std::exception_ptr>& s,
                 std::function<void(const std::exception_ptr&)> f);
// The outcome of a try_with once the body's value or its monitor's first error is known:
// with `Raise`, the later errors go to `parent`.
template <typename T>
using outcome = plinth::Result::t<T, std::exception_ptr>;
template <typename T>
struct raced {
    outcome<T> result;
    Nimbic_stream::t<std::exception_ptr> rest;
};
}  // namespace detail

// Ok with the body's value, or Error with its first error (wrapped).
template <typename F>
auto try_with(F f, const try_with_options& o = {}) -> Deferred::t<
    detail::outcome<typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type>> {
    using T = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    using R = detail::raced<T>;
    t parent = current();
    t m = create({.here = o.here, .info = o.info, .name = o.name});
    Nimbic_stream::t<std::exception_ptr> errs = errors(m);
    Deferred::t<T> body = o.run == run::Schedule ? schedule_(std::move(f), {.monitor = m})
                                                 : within_(std::move(f), {.monitor = m});
    std::vector<Deferred::choice<R>> cs;
    cs.push_back(Deferred::make_choice(body, [errs](const T& v) {
        return R{plinth::Result::Ok(v), errs};
    }));
    cs.push_back(Deferred::make_choice(errs, [](const Nimbic_stream::next<std::exception_ptr>& n) {
        // Monitor error streams never end.
        const auto& cons = std::get<Nimbic_stream::Cons<std::exception_ptr>>(n.cell);
        return R{plinth::Result::Error(cons.value), cons.rest};
    }));
    enum rest rest_mode = o.rest;
    return Deferred::map(Deferred::choose(cs), [parent, rest_mode](const R& r) {
        if (rest_mode == rest::Raise) {
            detail::stream_iter(r.rest,
                                [parent](const std::exception_ptr& e) { send_exn(parent, e); });
        }
        return r.result;
    });
}

// The error "Nimbic finally" carrying both exceptions.
[[noreturn]] void raise_finally(const std::exception_ptr& e, const std::exception_ptr& f);
struct protect_options {
    std::optional<plinth::Source_code_position::t> here = std::nullopt;
    std::optional<plinth::Info::t> info = std::nullopt;
    std::string name = "Monitor.protect";
};
// The body's value; `finally` runs after it whatever happened, under a monitor with the same
// `here` and `info`, named "finally".
template <typename F, typename G>
auto protect(F f, G finally, const protect_options& o = {}) -> std::invoke_result_t<F&> {
    using T = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    return Deferred::bind(
        try_with(std::move(f), {.here = o.here, .info = o.info, .name = o.name}),
        [finally = std::move(finally), here = o.here,
         info = o.info](const detail::outcome<T>& r) mutable {
            return Deferred::map(
                try_with(std::move(finally), {.here = here, .info = info, .name = "finally"}),
                [r](const detail::outcome<plinth::unit>& fr) -> T {
                    if (r.is_ok() && fr.is_ok()) {
                        return r.ok_value();
                    }
                    if (fr.is_ok()) {
                        std::rethrow_exception(r.error_value());
                    }
                    if (r.is_ok()) {
                        std::rethrow_exception(fr.error_value());
                    }
                    raise_finally(r.error_value(), fr.error_value());
                });
        });
}
// Every error of the body's monitor goes to `handler`, for good.
template <typename F>
auto handle_errors(F f, std::function<void(const std::exception_ptr&)> handler,
                   const create_options& o = {}) -> std::invoke_result_t<F&> {
    t m = create(o);
    detail::stream_iter(errors(m), std::move(handler));
    return within_(std::move(f), {.monitor = m});
}
// The errors sent to a new monitor after `f` (run now under it) returned.
template <typename F>
Nimbic_stream::t<std::exception_ptr> catch_stream(F f, const create_options& o = {}) {
    t m = create(o);
    within(std::move(f), {.monitor = m});
    return errors(m);
}
// `catch`: the first of them.
template <typename F>
Deferred::t<std::exception_ptr> catch_(F f, const create_options& o = {}) {
    return Deferred::map(
        catch_stream(std::move(f), o), [](const Nimbic_stream::next<std::exception_ptr>& n) {
            const auto* c = std::get_if<Nimbic_stream::Cons<std::exception_ptr>>(&n.cell);
            if (!c) {
                throw parenlib::Failure("Monitor.catch got unexpected empty stream");
            }
            return c->value;
        });
}

namespace detail {
void init();
}

}  // namespace nimbic::Monitor
