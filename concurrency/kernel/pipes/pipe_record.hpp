#pragma once

// The record behind both ends of a pipe, its companions (consumers, waiting reads, waiting
// flushes), the read results, creation, the queries, the consistency checks and the printed
// forms. Moving values through a pipe is pipe.hpp.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/utility/dequeue.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/objects/kernel_object.hpp"
#include "concurrency/kernel/pipes/batch.hpp"

namespace nimbic::Pipe {

using plinth::unit;

// Switches for debugging pipes themselves; nothing in the system turns them on.
inline bool show_debug_messages = false;
inline bool check_invariants = false;

namespace detail {
int64_t next_id();
parenlib::Sexp::t field(std::string_view name, parenlib::Sexp::t value);
parenlib::Sexp::t sexp_of_unit_ivar(const Ivar::t<unit>& i);
// Fails with `message` and (exception value).
[[noreturn]] void invariant_failed(const char* message, const std::exception_ptr& e,
                                   const parenlib::Sexp::t& value);
void check(bool ok, const char* what);
}  // namespace detail

enum class Flushed_result { Ok, Reader_closed };
parenlib::Sexp::t sexp_of_flushed_result(Flushed_result r);
// Asks a stage whether everything passed to it has been flushed.
using flushed_source = std::function<Deferred::t<Flushed_result>()>;

// `Reader_closed` when any is, else `Ok`; always answered in a job.
Deferred::t<Flushed_result> combine(std::vector<Deferred::t<Flushed_result>> ds);

namespace Consumer {
struct Have_been_sent_downstream {};
struct Have_not_been_sent_downstream {
    Ivar::t<unit> ivar;  // filled once the values have been passed on
};
struct record final : Kernel_object::t {
    explicit record(flushed_source f) : downstream_flushed(std::move(f)) {}
    std::variant<Have_been_sent_downstream, Have_not_been_sent_downstream> values_read;
    flushed_source downstream_flushed;
};
constexpr auto describe(parenlib::tag<record>) {
    return parenlib::record<record>(
        "Pipe.Consumer.t", parenlib::field("values_read", &record::values_read).mutable_(),
        parenlib::field("downstream_flushed", &record::downstream_flushed));
}
using Fields = parenlib::Fields<record>;
// One reader that passes what it reads on; a null reference stands for "no consumer".
using t = Kernel_object::ref<record>;

void values_sent_downstream(const t& c);
void invariant(const t& c);
parenlib::Sexp::t sexp_of_t(const t& c);

namespace detail {
// Values were just taken on behalf of `c`.
void start(const t& c);
// `c`'s downstream flush, asked once its values have been reported sent.
Deferred::t<Flushed_result> values_sent_downstream_and_flushed(const t& c);
}  // namespace detail
}  // namespace Consumer

namespace Blocked_flush {
struct t {
    int64_t fill_when_num_values_read = 0;
    Ivar::t<Flushed_result> ready;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>(
        "Pipe.Blocked_flush.t",
        parenlib::field("fill_when_num_values_read", &t::fill_when_num_values_read),
        parenlib::field("ready", &t::ready));
}
using Fields = parenlib::Fields<t>;
void fill(const t& f, Flushed_result r);
parenlib::Sexp::t sexp_of_t(const t& f);
// Completes `f`, whose values have all been read; through `c` when they were read on its
// behalf.
void release(const t& f, const Consumer::t& c);
}  // namespace Blocked_flush

// ---- read results ----

struct Eof {};
struct Nothing_available {};
template <typename V>
struct Ok {
    V value;
};
// Of `values_available`: whether values are there to read.
enum class availability { Eof, Ok };
template <typename T>
using read_result = std::variant<Eof, Ok<T>>;
template <typename T>
using read_batch_result = std::variant<Eof, Ok<Batch::t<T>>>;
template <typename T>
using read_now_result = std::variant<Eof, Nothing_available, Ok<Batch::t<T>>>;
template <typename T>
struct Fewer {
    Batch::t<T> values;
};
template <typename T>
struct Exactly {
    Batch::t<T> values;
};
template <typename T>
using read_exactly_result = std::variant<Eof, Fewer<T>, Exactly<T>>;

namespace Blocked_read {
template <typename T>
struct Zero {
    Ivar::t<availability> ivar;
};
template <typename T>
struct One {
    Ivar::t<read_result<T>> ivar;
};
template <typename T>
struct All {
    Ivar::t<read_batch_result<T>> ivar;
};
template <typename T>
struct At_most {
    int64_t n = 1;
    Ivar::t<read_batch_result<T>> ivar;
};
template <typename T>
struct t {
    std::variant<Zero<T>, One<T>, All<T>, At_most<T>> wants;
    Consumer::t consumer;
};
template <typename T>
constexpr auto describe(parenlib::tag<t<T>>) {
    return parenlib::record<t<T>>("Pipe.Blocked_read.t", parenlib::field("wants", &t<T>::wants),
                                  parenlib::field("consumer", &t<T>::consumer));
}
template <typename T>
using Fields = parenlib::Fields<t<T>>;

template <typename T>
bool is_empty(const t<T>& r) {
    return std::visit([](const auto& w) { return Ivar::is_empty(w.ivar); }, r.wants);
}
template <typename T>
void fill_with_eof(const t<T>& r) {
    std::visit(
        [](const auto& w) {
            using W = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<W, Zero<T>>) {
                Ivar::fill(w.ivar, availability::Eof);
            } else {
                Ivar::fill(w.ivar, Eof{});
            }
        },
        r.wants);
}

}  // namespace Blocked_read

// ---- the record ----

namespace detail {
enum class flush_direction { downstream, upstream };
// What a flush question is asked of: a pipe, or what a gone pipe left.
struct flush_node : Kernel_object::t {
    // The node's own answer. The questions it asks of other nodes on the way (through links'
    // functions) are queued by the walk, not answered inside this call.
    virtual Deferred::t<Flushed_result> flushed_step_(flush_direction d) = 0;
    // The answer when the walk meets the node a second time: what the first meeting answers
    // is already part of the walk's answer, so by default nothing more.
    virtual Deferred::t<Flushed_result> asked_again_(flush_direction d);
    int64_t asked_in_walk[2] = {0, 0};  // the last walk that asked, per direction
};
// The answer of `n` in direction `d`. A question asked while another is being answered (by a
// link's function) is queued and answered by the outermost question's loop, which joins the
// answer to the placeholder it handed out: a chain of linked pipes is walked without
// recursion, and a cycle of links ends where the walk meets a node again.
Deferred::t<Flushed_result> ask_flushed(flush_node& n, flush_direction d);

// An upstream source as a pipe keeps it: one object, which a flush walk holds while it calls
// it.
struct upstream_source final : Kernel_object::t {
    explicit upstream_source(flushed_source f) : ask(std::move(f)) {}
    flushed_source ask;
};
using upstream_sources = std::vector<Kernel_object::ref<upstream_source>>;
// Calls the sources handed, newest first, and combines their answers. The list is the
// caller's copy: a source may add to the pipe's own list meanwhile.
Deferred::t<Flushed_result> ask_sources(upstream_sources sources);

struct record_base;
// A pipe as a link's flush questions name it, without owning it: links chain pipes both
// ways, and owning both ways would keep every linked pair alive for good. Once the pipe has
// gone, what it left answers for it. It is asked only upstream, and only once gone with
// upstream sources of its own.
struct anchor final : flush_node {
    Deferred::t<Flushed_result> flushed_step_(flush_direction d) override;
    record_base* live = nullptr;
    bool had_values = false;
    upstream_sources upstream_flusheds;
};
struct record_base : flush_node {
    // A pipe met again upstream stands as the first pipe of the chain: its downstream flush
    // answers, which a cycle of links would otherwise never reach.
    Deferred::t<Flushed_result> asked_again_(flush_direction d) override;
    const Kernel_object::ref<anchor>& anchor_of();
    // Hands the pipe's last state to its anchor.
    void leave_anchor(bool had_values, upstream_sources upstream_flusheds) noexcept;
    Kernel_object::ref<anchor> anchor_;
};
// `upstream_flushed` of the input of a link into `out`. A gone input that had no upstream
// left its values, all passed on, to `out`'s reader (or it never flushes: it had values).
Deferred::t<Flushed_result> upstream_flushed_through(const Kernel_object::ref<anchor>& in,
                                                     const anchor& out);
}  // namespace detail

template <typename T>
struct record final : detail::record_base {
    ~record() override {
        if (anchor_) {
            leave_anchor(!plinth::Dequeue::is_empty(buffer), std::move(upstream_flusheds));
        }
    }
    Deferred::t<Flushed_result> flushed_step_(detail::flush_direction d) override;

    int64_t id = detail::next_id();
    plinth::Dequeue::t<T> buffer = plinth::Dequeue::create<T>(T{});
    int64_t size_budget = 0;
    Ivar::t<unit> pushback = Ivar::create_full(unit{});
    int64_t num_values_read = 0;
    plinth::Dequeue::t<Blocked_flush::t> blocked_flushes =
        plinth::Dequeue::create<Blocked_flush::t>({});
    plinth::Dequeue::t<Blocked_read::t<T>> blocked_reads =
        plinth::Dequeue::create<Blocked_read::t<T>>({});
    Ivar::t<unit> closed = Ivar::create<unit>();
    std::vector<Consumer::t> consumers;          // newest first
    detail::upstream_sources upstream_flusheds;  // newest first
};
template <typename T>
constexpr auto describe(parenlib::tag<record<T>>) {
    using R = record<T>;
    return parenlib::record<R>(
        "Pipe.t", parenlib::field("id", &R::id), parenlib::field("buffer", &R::buffer),
        parenlib::field("size_budget", &R::size_budget).mutable_(),
        parenlib::field("pushback", &R::pushback).mutable_(),
        parenlib::field("num_values_read", &R::num_values_read).mutable_(),
        parenlib::field("blocked_flushes", &R::blocked_flushes),
        parenlib::field("blocked_reads", &R::blocked_reads), parenlib::field("closed", &R::closed),
        parenlib::field("consumers", &R::consumers).mutable_(),
        parenlib::field("upstream_flusheds", &R::upstream_flusheds).mutable_());
}
template <typename T>
using Fields = parenlib::Fields<record<T>>;

// What both ends share; the queries take either end.
template <typename T>
struct handle {
    Kernel_object::ref<record<T>> p;
};
namespace Reader {
template <typename T>
struct t : handle<T> {};
}  // namespace Reader
namespace Writer {
template <typename T>
struct t : handle<T> {};
}  // namespace Writer

template <typename T>
Reader::t<T> reader(const handle<T>& h) {
    return {{h.p}};
}
template <typename T>
Writer::t<T> writer(const handle<T>& h) {
    return {{h.p}};
}

template <typename T>
void invariant(const handle<T>& h);

// A new open pipe, as its two ends.
template <typename T>
std::pair<Reader::t<T>, Writer::t<T>> create() {
    Kernel_object::ref<record<T>> p = Kernel_object::make<record<T>>();
    std::pair<Reader::t<T>, Writer::t<T>> ends{{{p}}, {{p}}};
    if (check_invariants) {
        invariant(ends.first);
    }
    return ends;
}

template <typename T>
int64_t id(const handle<T>& h) noexcept {
    return h.p->id;
}
template <typename T>
int64_t hash(const handle<T>& h) {
    return plinth::Hash::hash_value(h.p->id);
}
// The same pipe, whichever ends.
template <typename T>
bool equal(const handle<T>& a, const handle<T>& b) noexcept {
    return a.p == b.p;
}
template <typename T>
int64_t length(const handle<T>& h) noexcept {
    return plinth::Dequeue::length(h.p->buffer);
}
template <typename T>
bool is_empty(const handle<T>& h) noexcept {
    return length(h) == 0;
}
template <typename T>
bool is_closed(const handle<T>& h) {
    return Ivar::is_full(h.p->closed);
}
template <typename T>
Deferred::t<unit> closed(const handle<T>& h) {
    return Ivar::read(h.p->closed);
}
// The pushback deferred current now; a later replacement leaves it tied to its own ivar.
template <typename T>
Deferred::t<unit> pushback(const Writer::t<T>& w) {
    return Ivar::read(w.p->pushback);
}
template <typename T>
int64_t size_budget(const handle<T>& h) noexcept {
    return h.p->size_budget;
}

// ---- printed forms ----

namespace detail {
template <typename T, typename F>
parenlib::Sexp::t sexp_of_read_batch(F& sexp_of_value, const read_batch_result<T>& r) {
    if (const auto* ok = std::get_if<Ok<Batch::t<T>>>(&r)) {
        return parenlib::Sexp::list(
            {parenlib::Sexp::atom("Ok"), Batch::sexp_of_t(sexp_of_value, ok->value)});
    }
    return parenlib::Sexp::atom("Eof");
}
}  // namespace detail

namespace Blocked_read {
template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<T>& r) {
    namespace Sexp = parenlib::Sexp;
    using Pipe::detail::field;
    auto batch = [&](const read_batch_result<T>& x) {
        return Pipe::detail::sexp_of_read_batch<T>(sexp_of_value, x);
    };
    Sexp::t wants = std::visit(
        [&](const auto& w) -> Sexp::t {
            using W = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<W, Zero<T>>) {
                return Sexp::list({Sexp::atom("Zero"),
                                   Ivar::sexp_of_t(
                                       [](availability a) {
                                           return Sexp::atom(a == availability::Ok ? "Ok" : "Eof");
                                       },
                                       w.ivar)});
            } else if constexpr (std::is_same_v<W, One<T>>) {
                return Sexp::list(
                    {Sexp::atom("One"),
                     Ivar::sexp_of_t(
                         [&](const read_result<T>& x) {
                             if (const auto* ok = std::get_if<Ok<T>>(&x)) {
                                 return Sexp::list({Sexp::atom("Ok"), sexp_of_value(ok->value)});
                             }
                             return Sexp::atom("Eof");
                         },
                         w.ivar)});
            } else if constexpr (std::is_same_v<W, All<T>>) {
                return Sexp::list({Sexp::atom("All"), Ivar::sexp_of_t(batch, w.ivar)});
            } else {
                return Sexp::list({Sexp::atom("At_most"), parenlib::Conv::sexp_of_int(w.n),
                                   Ivar::sexp_of_t(batch, w.ivar)});
            }
        },
        r.wants);
    std::optional<Consumer::t> c;
    if (r.consumer) {
        c = r.consumer;
    }
    return Sexp::list({field("wants", wants),
                       field("consumer", parenlib::Conv::sexp_of_option(Consumer::sexp_of_t, c))});
}

template <typename T>
void invariant(const t<T>& r) {
    try {
        const auto* a = std::get_if<At_most<T>>(&r.wants);
        Pipe::detail::check(!a || a->n > 0, "At_most count is not positive");
        if (r.consumer) {
            Consumer::invariant(r.consumer);
        }
    } catch (...) {
        Pipe::detail::invariant_failed(
            "Pipe.Blocked_read.invariant failed", std::current_exception(),
            sexp_of_t([](const T&) { return parenlib::Sexp::atom("_"); }, r));
    }
}
}  // namespace Blocked_read

// ((id n) (buffer (v ...)) (size_budget n) (pushback ivar) (num_values_read n)
//  (blocked_flushes (...)) (blocked_reads (...)) (closed ivar) (consumers (...))
//  (upstream_flusheds (<fun> ...)))
template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const handle<T>& h) {
    namespace Sexp = parenlib::Sexp;
    using detail::field;
    const record<T>& p = *h.p;
    std::vector<Sexp::t> flushes;
    plinth::Dequeue::iter(
        [&](const Blocked_flush::t& f) { flushes.push_back(Blocked_flush::sexp_of_t(f)); },
        p.blocked_flushes);
    std::vector<Sexp::t> reads;
    plinth::Dequeue::iter(
        [&](const Blocked_read::t<T>& r) {
            reads.push_back(Blocked_read::sexp_of_t(sexp_of_value, r));
        },
        p.blocked_reads);
    std::vector<Sexp::t> consumers;
    for (const Consumer::t& c : p.consumers) {
        consumers.push_back(Consumer::sexp_of_t(c));
    }
    std::vector<Sexp::t> sources(p.upstream_flusheds.size(), Sexp::atom("<fun>"));
    return Sexp::list({field("id", parenlib::Conv::sexp_of_int(p.id)),
                       field("buffer", Batch::sexp_of_values(sexp_of_value, p.buffer)),
                       field("size_budget", parenlib::Conv::sexp_of_int(p.size_budget)),
                       field("pushback", detail::sexp_of_unit_ivar(p.pushback)),
                       field("num_values_read", parenlib::Conv::sexp_of_int(p.num_values_read)),
                       field("blocked_flushes", Sexp::list(std::move(flushes))),
                       field("blocked_reads", Sexp::list(std::move(reads))),
                       field("closed", detail::sexp_of_unit_ivar(p.closed)),
                       field("consumers", Sexp::list(std::move(consumers))),
                       field("upstream_flusheds", Sexp::list(std::move(sources)))});
}
namespace detail {
// The pipe with every value shown as "_".
template <typename T>
parenlib::Sexp::t sexp_hiding_values(const handle<T>& h) {
    return Pipe::sexp_of_t([](const T&) { return parenlib::Sexp::atom("_"); }, h);
}
}  // namespace detail

// ---- consistency ----

template <typename T>
void invariant(const handle<T>& h) {
    const record<T>& p = *h.p;
    try {
        detail::check(p.size_budget >= 0, "size_budget is negative");
        detail::check(Ivar::is_full(p.pushback) ==
                          (plinth::Dequeue::length(p.buffer) <= p.size_budget || is_closed(h)),
                      "pushback is full exactly when within budget or closed");
        int64_t last = p.num_values_read;
        plinth::Dequeue::iter(
            [&](const Blocked_flush::t& f) {
                detail::check(f.fill_when_num_values_read > p.num_values_read,
                              "blocked flush already due");
                detail::check(f.fill_when_num_values_read >= last,
                              "blocked flush thresholds decrease");
                last = f.fill_when_num_values_read;
            },
            p.blocked_flushes);
        detail::check(!plinth::Dequeue::is_empty(p.buffer) ||
                          plinth::Dequeue::is_empty(p.blocked_flushes),
                      "blocked flushes on an empty buffer");
        detail::check(plinth::Dequeue::is_empty(p.buffer) ||
                          plinth::Dequeue::is_empty(p.blocked_reads),
                      "values wait while a read waits");
        plinth::Dequeue::iter(
            [&](const Blocked_read::t<T>& r) {
                Blocked_read::invariant(r);
                detail::check(Blocked_read::is_empty(r), "blocked read already answered");
            },
            p.blocked_reads);
        detail::check(!is_closed(h) || plinth::Dequeue::is_empty(p.blocked_reads),
                      "blocked reads on a closed pipe");
        for (const Consumer::t& c : p.consumers) {
            Consumer::invariant(c);
        }
    } catch (...) {
        detail::invariant_failed("Pipe.invariant failed", std::current_exception(),
                                 detail::sexp_hiding_values(h));
    }
}

}  // namespace nimbic::Pipe
