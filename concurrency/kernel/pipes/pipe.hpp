#pragma once

// Moving values through a pipe: writing with pushback against the size budget, closing from
// either end, reading (one value, everything, at most or exactly n, waiting in arrival order),
// and flushing (waiting until what was written has been read and passed on by its
// consumers). Waiters are answered through ivars, so whatever waits runs later as a job; only a
// flush calls the sources and consumers present when it is asked, each once. Whole batches move
// with one ring swap or transfer, and the serving of reads, the flush release and the pushback
// update run once per batch.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/error.hpp"
#include "concurrency/kernel/core/debug.hpp"
#include "concurrency/kernel/pipes/pipe_record.hpp"

namespace nimbic::Pipe {

// On whose behalf values are taken; none by default.
struct read_options {
    Consumer::t consumer = {};
};

// ---- writing and closing ----

template <typename T>
void set_size_budget(const handle<T>& h, int64_t budget);

// Writes never wait and never refuse a value for the budget: the deferred they return is the
// pushback, which well-behaved writers wait on before writing more.
template <typename T>
void write_without_pushback(const Writer::t<T>& w, std::type_identity_t<T> v);
template <typename T>
Deferred::t<unit> write(const Writer::t<T>& w, std::type_identity_t<T> v);
// `write'`: every value of `q`, in order, moved out of it.
template <typename T>
void write_without_pushback_(const Writer::t<T>& w, const Batch::t<T>& q);
template <typename T>
Deferred::t<unit> write_(const Writer::t<T>& w, const Batch::t<T>& q);

struct Closed {};
template <typename R>
using write_when_ready_result = std::variant<Closed, Ok<R>>;
// Once the pushback allows, `f` with a write function, unless the pipe is closed by then.
template <typename T, typename F>
auto write_when_ready(const Writer::t<T>& w, F f)
    -> Deferred::t<write_when_ready_result<std::decay_t<std::invoke_result_t<F&, void (*)(T)>>>>;

template <typename T>
void close(const Writer::t<T>& w);
// Drops the buffered values, answers the waiting flushes `Reader_closed`, and closes.
template <typename T>
void close_read(const Reader::t<T>& r);

// ---- reading ----

template <typename T>
read_now_result<T> read_now(const Reader::t<T>& r, const read_options& o = {});
// `read'`: everything buffered when the read is answered.
template <typename T>
Deferred::t<read_batch_result<T>> read_(const Reader::t<T>& r, const read_options& o = {});
template <typename T>
Deferred::t<read_result<T>> read(const Reader::t<T>& r, const read_options& o = {});
// Never waits for more once it can answer with at least one value.
template <typename T>
Deferred::t<read_batch_result<T>> read_at_most(const Reader::t<T>& r, int64_t num_values,
                                               const read_options& o = {});

// Runs its first partial read during the call and every later step in a job.
template <typename T>
Deferred::t<read_exactly_result<T>> read_exactly(const Reader::t<T>& r, int64_t num_values,
                                                 const read_options& o = {});

// Waits, taking nothing, until values are buffered (`Ok`) or the pipe is closed and empty.
template <typename T>
Deferred::t<availability> values_available(const Reader::t<T>& r);

template <typename T>
std::optional<T> peek(const Reader::t<T>& r);
// Takes and drops every buffered value.
template <typename T>
void clear(const Reader::t<T>& r);

// ---- flushing ----

// Determined once every value in the pipe now has been read and, for values read by a
// consumer, passed on and flushed downstream of it.
template <typename T>
Deferred::t<Flushed_result> downstream_flushed(const Writer::t<T>& w);
// The same question asked of the stages before this pipe.
template <typename T>
Deferred::t<Flushed_result> upstream_flushed(const Reader::t<T>& r);
template <typename T>
Consumer::t add_consumer(const Reader::t<T>& r, flushed_source downstream_flushed);
template <typename T>
void add_upstream_flushed(const handle<T>& h, flushed_source f);

// ---- implementation ----

namespace detail {

template <typename T>
[[gnu::noinline]] void debug_and_check(const handle<T>& h, std::string_view label) {
    if (show_debug_messages) {
        Debug::log_sexp(label, sexp_hiding_values(h));
    }
    if (check_invariants) {
        invariant(h);
    }
}
template <typename T>
void debug_step(const handle<T>& h, std::string_view label) {
    if (show_debug_messages || check_invariants) [[unlikely]] {
        debug_and_check(h, label);
    }
}

// The pushback ivar is full exactly while the buffer is within budget or the pipe is closed.
template <typename T>
void update_pushback(record<T>& p) {
    if (plinth::Dequeue::length(p.buffer) <= p.size_budget || Ivar::is_full(p.closed)) {
        Ivar::fill_if_empty(p.pushback, unit{});
    } else if (Ivar::is_full(p.pushback)) {
        p.pushback = Ivar::create<unit>();
    }
}

// Run after every take, once `num_values_read` has grown.
template <typename T>
void release_flushes(record<T>& p, const Consumer::t& c) {
    if (c) {
        Consumer::detail::start(c);
    }
    while (!plinth::Dequeue::is_empty(p.blocked_flushes) &&
           p.num_values_read >=
               plinth::Dequeue::get_front_exn(p.blocked_flushes).fill_when_num_values_read) {
        Blocked_flush::release(plinth::Dequeue::take_front_exn(p.blocked_flushes), c);
    }
}

template <typename T>
T take_one(record<T>& p, const Consumer::t& c) {
    T v = plinth::Dequeue::take_front_exn(p.buffer);
    ++p.num_values_read;
    release_flushes(p, c);
    update_pushback(p);
    return v;
}
template <typename T>
Batch::t<T> take_all(record<T>& p, const Consumer::t& c) {
    int64_t n = plinth::Dequeue::length(p.buffer);
    // The next batch is likely the size of this one: the fresh ring is made to hold it.
    Batch::t<T> b = Batch::create<T>(n);
    p.num_values_read += n;
    std::swap(b->values, p.buffer);
    release_flushes(p, c);
    update_pushback(p);
    return b;
}
template <typename T>
Batch::t<T> take_at_most(record<T>& p, int64_t n, const Consumer::t& c) {
    if (n >= plinth::Dequeue::length(p.buffer)) {
        return take_all(p, c);
    }
    p.num_values_read += n;
    release_flushes(p, c);
    Batch::t<T> b = Batch::create<T>();
    for (int64_t i = 0; i < n; ++i) {
        Batch::enqueue(b, plinth::Dequeue::take_front_exn(p.buffer));
    }
    update_pushback(p);
    return b;
}

// Answers the waiting reads from the buffer, oldest first.
template <typename T>
void serve_blocked_reads(record<T>& p) {
    while (!plinth::Dequeue::is_empty(p.blocked_reads) && !plinth::Dequeue::is_empty(p.buffer)) {
        Blocked_read::t<T> r = plinth::Dequeue::take_front_exn(p.blocked_reads);
        std::visit(
            [&](const auto& w) {
                using W = std::decay_t<decltype(w)>;
                if constexpr (std::is_same_v<W, Blocked_read::Zero<T>>) {
                    Ivar::fill(w.ivar, availability::Ok);
                } else if constexpr (std::is_same_v<W, Blocked_read::One<T>>) {
                    Ivar::fill(w.ivar, read_result<T>(Ok<T>{take_one(p, r.consumer)}));
                } else if constexpr (std::is_same_v<W, Blocked_read::All<T>>) {
                    Ivar::fill(w.ivar,
                               read_batch_result<T>(Ok<Batch::t<T>>{take_all(p, r.consumer)}));
                } else {
                    Ivar::fill(w.ivar, read_batch_result<T>(
                                           Ok<Batch::t<T>>{take_at_most(p, w.n, r.consumer)}));
                }
            },
            r.wants);
    }
}

// Queues a read that waits, with the ivar inside `w`; its deferred.
template <typename T, typename W>
auto block(record<T>& p, W w, const Consumer::t& c) {
    auto d = Ivar::read(w.ivar);
    plinth::Dequeue::push_back(p.blocked_reads, Blocked_read::t<T>{std::move(w), c});
    return d;
}

// Fails with `message` and the count unless it is positive.
inline void check_count(const char* message, int64_t num_values) {
    if (num_values <= 0) {
        plinth::Error::failwiths(message, num_values, parenlib::Conv::sexp_of_int64);
    }
}

template <typename T>
record<T>& start_write(const Writer::t<T>& w) {
    debug_step(w, "write");
    if (is_closed(w)) {
        plinth::Error::failwiths("write to closed pipe", sexp_hiding_values(w),
                                 [](const parenlib::Sexp::t& s) { return s; });
    }
    return *w.p;
}
template <typename T>
void finish_write(record<T>& p) {
    if (!plinth::Dequeue::is_empty(p.blocked_reads)) {
        serve_blocked_reads(p);
    }
    update_pushback(p);
}

}  // namespace detail

template <typename T>
void set_size_budget(const handle<T>& h, int64_t budget) {
    if (budget < 0) {
        plinth::Error::failwiths("negative size_budget", budget, parenlib::Conv::sexp_of_int64);
    }
    h.p->size_budget = budget;
    detail::update_pushback(*h.p);
}

template <typename T>
void write_without_pushback(const Writer::t<T>& w, std::type_identity_t<T> v) {
    record<T>& p = detail::start_write(w);
    plinth::Dequeue::push_back(p.buffer, std::move(v));
    detail::finish_write(p);
}

template <typename T>
Deferred::t<unit> write(const Writer::t<T>& w, std::type_identity_t<T> v) {
    write_without_pushback(w, std::move(v));
    return pushback(w);
}

template <typename T>
void write_without_pushback_(const Writer::t<T>& w, const Batch::t<T>& q) {
    record<T>& p = detail::start_write(w);
    Batch::transfer(q->values, p.buffer);
    detail::finish_write(p);
}

template <typename T>
Deferred::t<unit> write_(const Writer::t<T>& w, const Batch::t<T>& q) {
    write_without_pushback_(w, q);
    return pushback(w);
}

template <typename T, typename F>
auto write_when_ready(const Writer::t<T>& w, F f)
    -> Deferred::t<write_when_ready_result<std::decay_t<std::invoke_result_t<F&, void (*)(T)>>>> {
    using R = std::decay_t<std::invoke_result_t<F&, void (*)(T)>>;
    return Deferred::map(pushback(w), [w, f = std::move(f)](const unit&) mutable {
        if (is_closed(w)) {
            return write_when_ready_result<R>(Closed{});
        }
        return write_when_ready_result<R>(
            Ok<R>{f([w](T v) { write_without_pushback(w, std::move(v)); })});
    });
}

template <typename T>
void close(const Writer::t<T>& w) {
    detail::debug_step(w, "close");
    record<T>& p = *w.p;
    if (Ivar::is_full(p.closed)) {
        return;
    }
    Ivar::fill(p.closed, unit{});
    if (plinth::Dequeue::is_empty(p.buffer)) {
        while (!plinth::Dequeue::is_empty(p.blocked_reads)) {
            Blocked_read::fill_with_eof(plinth::Dequeue::take_front_exn(p.blocked_reads));
        }
    }
    detail::update_pushback(p);
}

template <typename T>
void close_read(const Reader::t<T>& r) {
    detail::debug_step(r, "close_read");
    record<T>& p = *r.p;
    while (!plinth::Dequeue::is_empty(p.blocked_flushes)) {
        Blocked_flush::fill(plinth::Dequeue::take_front_exn(p.blocked_flushes),
                            Flushed_result::Reader_closed);
    }
    plinth::Dequeue::clear(p.buffer);
    detail::update_pushback(p);
    close(writer(r));
}

template <typename T>
read_now_result<T> read_now(const Reader::t<T>& r, const read_options& o) {
    detail::debug_step(r, "read_now");
    record<T>& p = *r.p;
    if (plinth::Dequeue::is_empty(p.buffer)) {
        if (is_closed(r)) {
            return Eof{};
        }
        return Nothing_available{};
    }
    return Ok<Batch::t<T>>{detail::take_all(p, o.consumer)};
}

template <typename T>
Deferred::t<read_batch_result<T>> read_(const Reader::t<T>& r, const read_options& o) {
    detail::debug_step(r, "read'");
    read_now_result<T> now = read_now(r, o);
    if (auto* ok = std::get_if<Ok<Batch::t<T>>>(&now)) {
        return Deferred::return_(read_batch_result<T>(std::move(*ok)));
    }
    if (std::holds_alternative<Eof>(now)) {
        return Deferred::return_(read_batch_result<T>(Eof{}));
    }
    return detail::block(*r.p, Blocked_read::All<T>{Ivar::create<read_batch_result<T>>()},
                         o.consumer);
}

template <typename T>
Deferred::t<read_result<T>> read(const Reader::t<T>& r, const read_options& o) {
    detail::debug_step(r, "read");
    record<T>& p = *r.p;
    if (plinth::Dequeue::is_empty(p.buffer)) {
        if (is_closed(r)) {
            return Deferred::return_(read_result<T>(Eof{}));
        }
        return detail::block(p, Blocked_read::One<T>{Ivar::create<read_result<T>>()}, o.consumer);
    }
    return Deferred::return_(read_result<T>(Ok<T>{detail::take_one(p, o.consumer)}));
}

template <typename T>
Deferred::t<read_batch_result<T>> read_at_most(const Reader::t<T>& r, int64_t num_values,
                                               const read_options& o) {
    detail::debug_step(r, "read_at_most");
    detail::check_count("Pipe.read_at_most num_values < 0", num_values);
    record<T>& p = *r.p;
    if (plinth::Dequeue::is_empty(p.buffer)) {
        if (is_closed(r)) {
            return Deferred::return_(read_batch_result<T>(Eof{}));
        }
        return detail::block(
            p, Blocked_read::At_most<T>{num_values, Ivar::create<read_batch_result<T>>()},
            o.consumer);
    }
    return Deferred::return_(
        read_batch_result<T>(Ok<Batch::t<T>>{detail::take_at_most(p, num_values, o.consumer)}));
}

template <typename T>
Deferred::t<read_exactly_result<T>> read_exactly(const Reader::t<T>& r, int64_t num_values,
                                                 const read_options& o) {
    detail::debug_step(r, "read_exactly");
    detail::check_count("Pipe.read_exactly got num_values <= 0", num_values);
    struct loop final : Kernel_object::t {
        loop(Reader::t<T> r, int64_t n, read_options o) : r(std::move(r)), n(n), o(std::move(o)) {}
        Reader::t<T> r;
        int64_t n;
        read_options o;
        Batch::t<T> got = Batch::create<T>();
        Ivar::t<read_exactly_result<T>> result = Ivar::create<read_exactly_result<T>>();
        static void step(const Kernel_object::ref<loop>& l) {
            int64_t k = Batch::length(l->got);
            if (k == l->n) {
                Ivar::fill(l->result, read_exactly_result<T>(Exactly<T>{l->got}));
                return;
            }
            Deferred::upon(read_at_most(l->r, l->n - k, l->o),
                           [l, k](const read_batch_result<T>& x) {
                               if (const auto* ok = std::get_if<Ok<Batch::t<T>>>(&x)) {
                                   Batch::transfer(ok->value, l->got);
                                   step(l);
                               } else if (k == 0) {
                                   Ivar::fill(l->result, read_exactly_result<T>(Eof{}));
                               } else {
                                   Ivar::fill(l->result, read_exactly_result<T>(Fewer<T>{l->got}));
                               }
                           });
        }
    };
    Kernel_object::ref<loop> l = Kernel_object::make<loop>(r, num_values, o);
    loop::step(l);
    return Ivar::read(l->result);
}

template <typename T>
Deferred::t<availability> values_available(const Reader::t<T>& r) {
    detail::debug_step(r, "values_available");
    record<T>& p = *r.p;
    if (!plinth::Dequeue::is_empty(p.buffer)) {
        return Deferred::return_(availability::Ok);
    }
    if (is_closed(r)) {
        return Deferred::return_(availability::Eof);
    }
    return detail::block(p, Blocked_read::Zero<T>{Ivar::create<availability>()}, {});
}

template <typename T>
std::optional<T> peek(const Reader::t<T>& r) {
    return plinth::Dequeue::get_front(r.p->buffer);
}

template <typename T>
void clear(const Reader::t<T>& r) {
    read_now(r);
}

template <typename T>
Deferred::t<Flushed_result> downstream_flushed(const Writer::t<T>& w) {
    return detail::ask_flushed(*w.p, detail::flush_direction::downstream);
}

template <typename T>
Deferred::t<Flushed_result> upstream_flushed(const Reader::t<T>& r) {
    return detail::ask_flushed(*r.p, detail::flush_direction::upstream);
}

template <typename T>
Consumer::t add_consumer(const Reader::t<T>& r, flushed_source downstream_flushed) {
    Consumer::t c = Kernel_object::make<Consumer::record>(std::move(downstream_flushed));
    r.p->consumers.insert(r.p->consumers.begin(), c);
    return c;
}

template <typename T>
void add_upstream_flushed(const handle<T>& h, flushed_source f) {
    h.p->upstream_flusheds.insert(h.p->upstream_flusheds.begin(),
                                  Kernel_object::make<detail::upstream_source>(std::move(f)));
}

template <typename T>
Deferred::t<Flushed_result> record<T>::flushed_step_(detail::flush_direction d) {
    record<T>& p = *this;
    if (d == detail::flush_direction::upstream) {
        if (p.upstream_flusheds.empty()) {
            return detail::ask_flushed(p, detail::flush_direction::downstream);
        }
        return detail::ask_sources(p.upstream_flusheds);
    }
    if (plinth::Dequeue::is_empty(p.buffer)) {
        if (p.consumers.empty()) {
            return Deferred::return_(Flushed_result::Ok);
        }
        // Those present now, each once: a consumer may add one to this pipe.
        const std::vector<Consumer::t> consumers = p.consumers;
        std::vector<Deferred::t<Flushed_result>> ds;
        for (const Consumer::t& c : consumers) {
            ds.push_back(Consumer::detail::values_sent_downstream_and_flushed(c));
        }
        return combine(std::move(ds));
    }
    Blocked_flush::t f{p.num_values_read + plinth::Dequeue::length(p.buffer),
                       Ivar::create<Flushed_result>()};
    plinth::Dequeue::push_back(p.blocked_flushes, f);
    return Ivar::read(f.ready);
}

namespace detail {
// Drops the reads waiting on a pipe that nobody can write to or close any more.
template <typename T>
void drop_blocked_reads(const handle<T>& h) {
    plinth::Dequeue::clear(h.p->blocked_reads);
}
}  // namespace detail

}  // namespace nimbic::Pipe
