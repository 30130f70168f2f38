#include "concurrency/kernel/pipes/pipe_record.hpp"

#include <atomic>
#include <exception>
#include <string>

#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace nimbic::Pipe {

// How it works. Both ends of a pipe share one record, a kernel object touched only under the
// scheduler lock:
// - `buffer` holds the values written and not yet taken; `num_values_read` counts every value
//   ever taken. `pushback` is full exactly while the buffer is within `size_budget` or the pipe
//   is closed; a writer gets a fresh empty one when the buffer goes over.
// - `blocked_reads` wait, oldest first, only while the buffer is empty (none once closed).
// - `blocked_flushes` each wait for `num_values_read` to reach the count it was asked at, in
//   rising order, and exist only while values are buffered. A value taken on behalf of a
//   consumer releases its flush through that consumer: once the consumer reports its values
//   sent downstream, the flush waits for the consumer's own downstream flush.
// - Links chain pipes both ways for flushing: the input owns the output through a consumer,
//   and the output names the input through its anchor, which does not own it. A record that
//   goes while anchored leaves in its anchor what a later flush question needs (whether values
//   were left, its upstream sources), so the question is answered without it.
// - A flush question walks the links with a loop, not with calls: the outermost question on
//   the thread owns a queue, and a question that a link's function asks meanwhile is queued
//   and answered by a placeholder. Each node is asked at most once per direction in one walk;
//   a node met again adds nothing (its first answer is already part of the whole), except
//   that a pipe met again upstream answers with its downstream flush, so a cycle of links
//   answers with the flush of the values in it.

namespace Sexp = parenlib::Sexp;

namespace detail {
int64_t next_id() {
    static int64_t last = 0;
    return ++last;
}
Sexp::t field(std::string_view name, Sexp::t value) {
    return Sexp::list({Sexp::atom(std::string(name)), std::move(value)});
}
Sexp::t sexp_of_unit_ivar(const Ivar::t<unit>& i) {
    return Ivar::sexp_of_t([](const unit&) { return parenlib::Conv::sexp_of_unit(); }, i);
}
void invariant_failed(const char* message, const std::exception_ptr& e, const Sexp::t& value) {
    plinth::Error::failwiths(message, Sexp::list({parenlib::Conv::sexp_of_exn(e), value}),
                             [](const Sexp::t& s) { return s; });
}
const Kernel_object::ref<anchor>& record_base::anchor_of() {
    if (!anchor_) {
        anchor_ = Kernel_object::make<anchor>();
        anchor_->live = this;
    }
    return anchor_;
}
void record_base::leave_anchor(bool had_values, upstream_sources upstream) noexcept {
    anchor_->live = nullptr;
    anchor_->had_values = had_values;
    anchor_->upstream_flusheds = std::move(upstream);
}

namespace {
struct question {
    Kernel_object::ref<flush_node> node;
    flush_direction d;
    Ivar::t<Flushed_result> answer;
};
struct walk {
    int64_t id;
    std::vector<question> queued;
};
thread_local walk* current_walk = nullptr;
// Process-wide: a node keeps the number of the last walk that asked it, and a walk on another
// thread (one holding the scheduler lock) must not take that mark for its own.
std::atomic<int64_t> last_walk_id{0};
}  // namespace

Deferred::t<Flushed_result> flush_node::asked_again_(flush_direction) {
    return Deferred::return_(Flushed_result::Ok);
}
Deferred::t<Flushed_result> record_base::asked_again_(flush_direction d) {
    if (d == flush_direction::upstream) {
        return ask_flushed(*this, flush_direction::downstream);
    }
    return flush_node::asked_again_(d);
}
Deferred::t<Flushed_result> ask_sources(upstream_sources sources) {
    std::vector<Deferred::t<Flushed_result>> ds;
    for (const Kernel_object::ref<upstream_source>& s : sources) {
        ds.push_back(s->ask());
    }
    return combine(std::move(ds));
}
Deferred::t<Flushed_result> anchor::flushed_step_(flush_direction) {
    return ask_sources(upstream_flusheds);
}

Deferred::t<Flushed_result> ask_flushed(flush_node& n, flush_direction d) {
    const auto i = static_cast<size_t>(d);
    if (walk* w = current_walk) {
        if (n.asked_in_walk[i] == w->id) {
            return n.asked_again_(d);
        }
        n.asked_in_walk[i] = w->id;
        Ivar::t<Flushed_result> answer = Ivar::create<Flushed_result>();
        w->queued.push_back({Kernel_object::ref<flush_node>(&n), d, answer});
        return Ivar::read(answer);
    }
    walk w{last_walk_id.fetch_add(1, std::memory_order_relaxed) + 1, {}};
    struct leave {
        ~leave() { current_walk = nullptr; }
    } on_exit;
    current_walk = &w;
    // A source or consumer may drop the asker's last handle to the pipe it asks.
    const Kernel_object::ref<flush_node> held(&n);
    n.asked_in_walk[i] = w.id;
    Deferred::t<Flushed_result> result = n.flushed_step_(d);
    while (!w.queued.empty()) {
        question q = std::move(w.queued.back());
        w.queued.pop_back();
        Ivar::connect(q.answer, Deferred::to_ivar(q.node->flushed_step_(q.d)));
    }
    return result;
}

Deferred::t<Flushed_result> upstream_flushed_through(const Kernel_object::ref<anchor>& in,
                                                     const anchor& out) {
    if (in->live) {
        return ask_flushed(*in->live, flush_direction::upstream);
    }
    if (!in->upstream_flusheds.empty()) {
        return ask_flushed(*in, flush_direction::upstream);
    }
    if (in->had_values) {
        return Deferred::never<Flushed_result>();
    }
    if (out.live) {
        return ask_flushed(*out.live, flush_direction::downstream);
    }
    return out.had_values ? Deferred::never<Flushed_result>()
                          : Deferred::return_(Flushed_result::Ok);
}
void check(bool ok, const char* what) {
    if (!ok) {
        throw parenlib::Failure(what);
    }
}
}  // namespace detail

Sexp::t sexp_of_flushed_result(Flushed_result r) {
    return Sexp::atom(r == Flushed_result::Ok ? "Ok" : "Reader_closed");
}

Deferred::t<Flushed_result> combine(std::vector<Deferred::t<Flushed_result>> ds) {
    return Deferred::map(Deferred::List::all(std::move(ds)),
                         [](const std::vector<Flushed_result>& rs) {
                             for (Flushed_result r : rs) {
                                 if (r == Flushed_result::Reader_closed) {
                                     return Flushed_result::Reader_closed;
                                 }
                             }
                             return Flushed_result::Ok;
                         });
}

namespace Consumer {

void values_sent_downstream(const t& c) {
    if (auto* n = std::get_if<Have_not_been_sent_downstream>(&c->values_read)) {
        Ivar::t<unit> i = std::move(n->ivar);
        c->values_read = Have_been_sent_downstream{};
        Ivar::fill(i, unit{});
    }
}

void invariant(const t& c) {
    try {
        const auto* n = std::get_if<Have_not_been_sent_downstream>(&c->values_read);
        Pipe::detail::check(!n || Ivar::is_empty(n->ivar),
                            "values reported sent but still pending");
    } catch (...) {
        Pipe::detail::invariant_failed("Pipe.Consumer.invariant failed", std::current_exception(),
                                       sexp_of_t(c));
    }
}

Sexp::t sexp_of_t(const t& c) {
    Sexp::t values_read = Sexp::atom("Have_been_sent_downstream");
    if (const auto* n = std::get_if<Have_not_been_sent_downstream>(&c->values_read)) {
        values_read = Sexp::list({Sexp::atom("Have_not_been_sent_downstream"),
                                  Pipe::detail::sexp_of_unit_ivar(n->ivar)});
    }
    return Sexp::list({Pipe::detail::field("values_read", values_read),
                       Pipe::detail::field("downstream_flushed", Sexp::atom("<fun>"))});
}

namespace detail {
void start(const t& c) {
    if (std::holds_alternative<Have_been_sent_downstream>(c->values_read)) {
        c->values_read = Have_not_been_sent_downstream{Ivar::create<unit>()};
    }
}
Deferred::t<Flushed_result> values_sent_downstream_and_flushed(const t& c) {
    if (const auto* n = std::get_if<Have_not_been_sent_downstream>(&c->values_read)) {
        return Deferred::bind(Ivar::read(n->ivar),
                              [c](const unit&) { return c->downstream_flushed(); });
    }
    return c->downstream_flushed();
}
}  // namespace detail
}  // namespace Consumer

namespace Blocked_flush {
void fill(const t& f, Flushed_result r) {
    Ivar::fill(f.ready, r);
}
Sexp::t sexp_of_t(const t& f) {
    return Sexp::list(
        {Pipe::detail::field("fill_when_num_values_read",
                             parenlib::Conv::sexp_of_int(f.fill_when_num_values_read)),
         Pipe::detail::field("ready", Ivar::sexp_of_t(sexp_of_flushed_result, f.ready))});
}
void release(const t& f, const Consumer::t& c) {
    if (!c) {
        fill(f, Flushed_result::Ok);
        return;
    }
    Deferred::upon(Consumer::detail::values_sent_downstream_and_flushed(c),
                   [f](Flushed_result r) { fill(f, r); });
}
}  // namespace Blocked_flush

}  // namespace nimbic::Pipe
