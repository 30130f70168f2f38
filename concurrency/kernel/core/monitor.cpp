#include "concurrency/kernel/core/monitor.hpp"

#include <unistd.h>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "concurrency/kernel/core/debug.hpp"

namespace nimbic::Monitor {

// How it works. Monitors form a tree through `parent` (a child keeps its parent alive, never
// the reverse); the main monitor is the root, made once and put in the main execution context
// by `init`. The current monitor is the one of the job's execution context. Each monitor has
// a tail of errors and two flags that only ever turn on:
// - `errors` marks the monitor listened to and gives its stream from that point on.
// - `send_exn` wraps an error once (`Error_`, with its backtraces and the monitor it was sent
//   to), marks that monitor as having seen an error, and extends the tail of the nearest
//   listened-to monitor at or above it. With none up to the root, a shutdown is dropped and
//   anything else becomes the scheduler's uncaught exception, which clears its jobs.
// - `try_with` listens to a fresh child and races the body against its first error; with
//   `Raise`, the later errors go on to the parent.
// Monitors are kernel objects: they are made, read and changed only under the scheduler lock,
// which is also what makes the plain id counter safe.

namespace {
int64_t next_id() {
    static int64_t counter = 0;
    return ++counter;
}
std::vector<std::string> lines(const std::string& text) {
    return plinth::String::split(text, '\n');
}
parenlib::Sexp::t pair(const char* n, parenlib::Sexp::t v) {
    return parenlib::Sexp::list({parenlib::Sexp::atom(n), std::move(v)});
}
// A new monitor with the next id, named by `o` (after its id when `o` names nothing).
t make(const create_options& o, t parent) {
    int64_t id = next_id();
    plinth::Info::t name = o.info && o.name ? plinth::Info::tag(*o.info, *o.name)
                           : o.info         ? *o.info
                           : o.name         ? plinth::Info::of_string(*o.name)
                                    : plinth::Info::create("id", id, parenlib::Conv::sexp_of_int);
    t m(new record(std::move(name), o.here, id, std::move(parent)));
    if (Debug::monitor()) {
        Debug::log("created monitor", m, sexp_of_t);
    }
    return m;
}
}  // namespace

const t& main() {
    static const t m = make({.name = "main"}, nullptr);
    return m;
}

const t& current() {
    return Execution_context::monitor(Raw_scheduler::t_().current_execution_context);
}

t create(const create_options& o) {
    return make(o, current());
}

Nimbic_stream::t<std::exception_ptr> errors(const t& m) {
    m->someone_is_listening = true;
    return Tail::collect(m->errors);
}

Deferred::t<std::exception_ptr> error(const t& m) {
    return Deferred::map(Tail::collect(m->errors),
                         [](const Nimbic_stream::next<std::exception_ptr>& n) {
                             return std::get<Nimbic_stream::Cons<std::exception_ptr>>(n.cell).value;
                         });
}

std::exception_ptr extract_exn(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const Error_& w) {
        return w.get().exn;
    } catch (...) {
        return e;
    }
}

namespace {
// The monitors from `m` up to the main one, copied root first, so a chain of any depth is
// copied (and later freed) in constant stack.
t copy_of_path(const t& m) {
    std::vector<const record*> path;
    for (const record* at = m.get(); at; at = at->parent.get()) {
        path.push_back(at);
    }
    t copy;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const record& at = **it;
        t next(new record(at.name, at.here, at.id, std::move(copy)));
        next->has_seen_error = at.has_seen_error;
        next->someone_is_listening = at.someone_is_listening;
        copy = std::move(next);
    }
    return copy;
}
}  // namespace

std::exception_ptr detach(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const Error_& w) {
        const error_record& r = w.get();
        return std::make_exception_ptr(
            Error_(error_record{r.exn, r.backtrace, r.backtrace_history, copy_of_path(r.monitor)}));
    } catch (...) {
        return e;
    }
}

namespace {
bool is_wrapped(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const Error_&) {
        return true;
    } catch (...) {
        return false;
    }
}
bool is_shutdown(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const Raw_monitor::Shutdown&) {
        return true;
    } catch (...) {
        return false;
    }
}
struct Pid {
    pid_t pid;
};
}  // namespace

void send_exn(const t& m, const std::exception_ptr& e, const backtrace_arg& backtrace) {
    std::exception_ptr wrapped = e;
    if (!is_wrapped(e)) {
        std::vector<std::string> bt;
        if (backtrace) {
            std::string text = std::holds_alternative<Get>(*backtrace)
                                   ? plinth::Exn::backtrace_of(e)
                                   : std::get<Backtrace_text>(*backtrace).text;
            bt = lines(text);
        }
        Raw_scheduler::t& s = Raw_scheduler::t_();
        wrapped = std::make_exception_ptr(Error_(
            error_record{e, std::move(bt),
                         Execution_context::backtrace_history(s.current_execution_context), m}));
    }
    m->has_seen_error = true;
    for (record* at = m.get(); at; at = at->parent.get()) {
        if (at->someone_is_listening) {
            Tail::extend(at->errors, wrapped);
            return;
        }
    }
    if (is_shutdown(extract_exn(wrapped))) {
        return;
    }
    Raw_scheduler::got_uncaught_exn(
        Raw_scheduler::t_(),
        plinth::Info::create("unhandled exception", std::make_pair(wrapped, Pid{::getpid()}),
                             [](const std::pair<std::exception_ptr, Pid>& p) {
                                 return parenlib::Sexp::list(
                                     {parenlib::Conv::sexp_of_exn(p.first),
                                      pair("Pid", parenlib::Conv::sexp_of_int(p.second.pid))});
                             }));
}

parenlib::Sexp::t sexp_of_t(const t& m) {
    namespace Sexp = parenlib::Sexp;
    std::vector<Sexp::t> path;
    for (const record* at = m.get(); at; at = at->parent.get()) {
        path.push_back(Sexp::list(
            {pair("name", plinth::Info::sexp_of_t(at->name)),
             pair("here", at->here
                              ? Sexp::list({plinth::Source_code_position::sexp_of_t(*at->here)})
                              : Sexp::list({})),
             pair("id", parenlib::Conv::sexp_of_int(at->id)),
             pair("has_seen_error", parenlib::Conv::sexp_of_bool(at->has_seen_error)),
             pair("someone_is_listening",
                  parenlib::Conv::sexp_of_bool(at->someone_is_listening))}));
    }
    return Sexp::list(std::move(path));
}

parenlib::Sexp::t sexp_of_error_record(const error_record& r) {
    namespace Sexp = parenlib::Sexp;
    std::vector<Sexp::t> fields{pair("exn", parenlib::Conv::sexp_of_exn(r.exn))};
    auto strings = [](const std::vector<std::string>& xs) {
        std::vector<Sexp::t> out;
        for (const auto& x : xs) {
            out.push_back(Sexp::atom(x));
        }
        return Sexp::list(std::move(out));
    };
    if (!r.backtrace.empty()) {
        fields.push_back(pair("backtrace", strings(r.backtrace)));
    }
    if (!r.backtrace_history.empty()) {
        fields.push_back(pair("backtrace_history",
                              Execution_context::sexp_of_backtrace_history(r.backtrace_history)));
    }
    fields.push_back(pair("monitor", sexp_of_t(r.monitor)));
    return Sexp::list(std::move(fields));
}

Execution_context::t derived_context(const context_options& o) {
    return Execution_context::create_like(
        Raw_scheduler::current_execution_context(Raw_scheduler::t_()),
        {.work_group = o.work_group, .monitor = o.monitor, .priority = o.priority});
}

void raise_finally(const std::exception_ptr& e, const std::exception_ptr& f) {
    plinth::Error::failwiths(
        "Nimbic finally", std::make_pair(e, f),
        [](const std::pair<std::exception_ptr, std::exception_ptr>& p) {
            return parenlib::Sexp::list(
                {parenlib::Conv::sexp_of_exn(p.first), parenlib::Conv::sexp_of_exn(p.second)});
        });
}

namespace detail {
namespace {
// Every step shares the one handler, so its state carries from error to error.
void stream_iter_held(const Nimbic_stream::t<std::exception_ptr>& s,
                      const std::shared_ptr<std::function<void(const std::exception_ptr&)>>& f) {
    Deferred::upon(s, [f](const Nimbic_stream::next<std::exception_ptr>& n) {
        if (const auto* c = std::get_if<Nimbic_stream::Cons<std::exception_ptr>>(&n.cell)) {
            stream_iter_held(c->rest, f);
            (*f)(c->value);
        }
    });
}
}  // namespace
void stream_iter(const Nimbic_stream::t<std::exception_ptr>& s,
                 std::function<void(const std::exception_ptr&)> f) {
    stream_iter_held(
        s, std::make_shared<std::function<void(const std::exception_ptr&)>>(std::move(f)));
}

void init() {
    parenlib::Conv::Exn_converter::add_auto<Error_>([](const Error_& e) {
        return parenlib::Sexp::list(
            {parenlib::Sexp::atom("monitor.Error_"), sexp_of_error_record(e.get())});
    });
    parenlib::Conv::Exn_converter::add_auto<Raw_monitor::Shutdown>(
        [](const Raw_monitor::Shutdown&) { return parenlib::Sexp::atom("Raw_monitor.Shutdown"); });
    plinth::Or_error::ok_exn(
        Backpatched::Hole::fill(Execution_context::main_monitor_hole(), main()));
}
}  // namespace detail

}  // namespace nimbic::Monitor
