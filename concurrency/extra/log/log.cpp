#include "concurrency/extra/log/log.hpp"

// How it works. Producers only append updates to the log's pipe. The processor takes every
// update available as one batch and walks it in order: a message that passes the current level
// joins the pending messages; a level change applies at once; an output change or a flush first
// hands the pending messages to the current output and waits for it, then switches output or
// fills the flush's ivar, and the walk goes on. At the end of the batch the pending messages go
// out, and the next batch is taken only when that output call is done. Closing pushes a flush
// and closes the pipe; the processor drains what was pushed before and then stops.

#include "base/plinth/lib/containers/bag.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "concurrency/kernel/pipes/pipe_fold.hpp"
#include "concurrency/unix/scheduler/nimbic_gc.hpp"
#include "concurrency/unix/scheduler/shutdown.hpp"

namespace nimbic::Log {

namespace Update {
parenlib::Sexp::t sexp_of_t(const t& u) {
    using parenlib::Sexp::atom;
    return std::visit(
        [](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, Msg>) {
                return parenlib::Sexp::list({atom("Msg"), Message::sexp_of_t(x.message)});
            } else if constexpr (std::is_same_v<X, New_level>) {
                return parenlib::Sexp::list({atom("New_level"), Level::sexp_of_t(x.level)});
            } else if constexpr (std::is_same_v<X, New_output>) {
                return parenlib::Sexp::list(
                    {atom("New_output"), Output::detail::sexp_of_t(x.output)});
            } else {
                return parenlib::Sexp::list(
                    {atom("Flush"),
                     Ivar::sexp_of_t([](unit) { return parenlib::Sexp::list({}); }, x.done)});
            }
        },
        u);
}
std::string to_string(const t& u) {
    return parenlib::Sexp::to_string_mach(sexp_of_t(u));
}
}  // namespace Update

namespace {

using Updates = Batch::t<Update::t>;

bool is_closed(const t& log) {
    return Pipe::is_closed(log->updates);
}

void push_update(const t& log, Update::t u) {
    if (is_closed(log)) {
        plinth::Plinth_printf::failwithf("Log: can't process %s because this log has been closed",
                                         Update::to_string(u));
    }
    Pipe::write_without_pushback(log->updates, std::move(u));
}

// What every log shares: the live logs (held weakly) and the flushes still running, which the
// shutdown waits for.
struct registry {
    std::vector<std::weak_ptr<record>> live_logs;
    plinth::Bag::t<Deferred::t<unit>> pending_flushes = plinth::Bag::create<Deferred::t<unit>>();
};
// Made on first need and never destroyed: the shutdown hook and finalisers may run late.
registry& the_registry() {
    static registry* r = new registry();
    return *r;
}

void flush(const t& log) {
    if (is_closed(log)) {
        return;
    }
    Deferred::t<unit> d = flushed(log);
    registry& reg = the_registry();
    auto elt = plinth::Bag::add(reg.pending_flushes, d);
    Deferred::upon(d, [elt](unit) { plinth::Bag::remove(the_registry().pending_flushes, elt); });
}

Deferred::t<unit> flush_live_logs() {
    registry& reg = the_registry();
    for (const std::weak_ptr<record>& w : reg.live_logs) {
        if (t log = w.lock()) {
            flush(log);
        }
    }
    return Deferred::List::all_unit(plinth::Bag::to_list(reg.pending_flushes));
}

t add_log(std::unique_ptr<record> r) {
    registry& reg = the_registry();
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        Shutdown::at_shutdown(flush_live_logs);
    }
    t log = Nimbic_gc::add_finalizer_exn(std::move(r), [](const t& l) { close(l); });
    std::erase_if(reg.live_logs, [](const std::weak_ptr<record>& w) { return w.expired(); });
    reg.live_logs.push_back(log);
    return log;
}

// The state of one log's consumer: the level and output in force, and the messages that passed
// the filter and wait for the output.
struct processor {
    Level::t level;
    Output::t output;
    Output::Messages pending = Batch::create<Message::t>();
};
using Processor = std::shared_ptr<processor>;

// Hands the pending messages to the output; nothing to wait for when there are none.
std::optional<Deferred::t<unit>> output_message_queue(const Processor& p) {
    if (Batch::is_empty(p->pending)) {
        return std::nullopt;
    }
    Output::Messages messages = std::exchange(p->pending, Batch::create<Message::t>());
    return p->output(messages);
}

Deferred::t<unit> process(const Processor& p, const Updates& updates);

// After the pending messages are out: `then`, and on with the rest of the batch.
template <typename F>
std::optional<Deferred::t<unit>> after_output(const Processor& p, const Updates& updates, F then) {
    std::optional<Deferred::t<unit>> out = output_message_queue(p);
    if (!out) {
        then();
        return std::nullopt;
    }
    return Deferred::bind(*out, [p, updates, then = std::move(then)](unit) mutable {
        then();
        return process(p, updates);
    });
}

Deferred::t<unit> process(const Processor& p, const Updates& updates) {
    plinth::Dequeue::t<Update::t>& q = updates->values;
    // The batch is ours and dropped once walked: shrinking it on the way would copy what is
    // left again and again.
    q.never_shrink = true;
    if (Batch::is_empty(p->pending)) {
        // Room for every message of the batch, so the queue never grows on the way.
        p->pending = Batch::create<Message::t>(plinth::Dequeue::length(q));
    }
    while (!plinth::Dequeue::is_empty(q)) {
        Update::t u = plinth::Dequeue::take_front_exn(q);
        std::optional<Deferred::t<unit>> wait;
        if (auto* m = std::get_if<Update::Msg>(&u)) {
            if (detail::passes(p->level, m->message)) {
                Batch::enqueue(p->pending, std::move(m->message));
            }
        } else if (auto* l = std::get_if<Update::New_level>(&u)) {
            p->level = l->level;
        } else if (auto* o = std::get_if<Update::New_output>(&u)) {
            wait = after_output(p, updates, [p, out = std::move(o->output)] { p->output = out; });
        } else {
            wait = after_output(
                p, updates, [done = std::get<Update::Flush>(u).done] { Ivar::fill(done, unit{}); });
        }
        if (wait) {
            return *wait;
        }
    }
    return output_message_queue(p).value_or(Deferred::unit_());
}

}  // namespace

bool detail::passes(Level::t current, const Message::t& m) {
    return !m.level || Level::detail::equal_or_more_verbose_than(current, *m.level);
}

void set_level(const t& log, Level::t level) {
    push_update(log, Update::New_level{level});
}

void set_output(const t& log, std::vector<Output::t> outputs) {
    push_update(log, Update::New_output{Output::detail::combine(std::move(outputs))});
}

void close(const t& log) {
    if (is_closed(log)) {
        return;
    }
    flush(log);
    Pipe::close(log->updates);
}

Deferred::t<unit> flushed(const t& log) {
    Ivar::t<unit> done = Ivar::create<unit>();
    push_update(log, Update::Flush{done});
    return Ivar::read(done);
}

t create(Level::t level, std::vector<Output::t> outputs) {
    auto [reader, writer] = Pipe::create<Update::t>();
    auto p = std::make_shared<processor>(
        processor{.level = level, .output = Output::detail::combine(std::move(outputs))});
    Deferred::dont_wait_for(
        Pipe::iter_(reader, [p](const Updates& updates) { return process(p, updates); }));
    return add_log(std::make_unique<record>(record{writer}));
}

void of_lazy(const t& log, std::function<std::string()> text, const options& o) {
    push_update(log, Update::Msg{Message::detail::create(
                         o.level, o.tags, plinth::Plinth_lazy::lazy_from_fun(std::move(text)))});
}

void message(const t& log, const Message::t& m) {
    push_update(log, Update::Msg{m});
}

namespace detail {
void push_text(const t& log, const options& o, std::string text) {
    push_update(log, Update::Msg{Message::detail::create(
                         o.level, o.tags, plinth::Plinth_lazy::lazy_from_val(std::move(text)))});
}
}  // namespace detail

}  // namespace nimbic::Log
