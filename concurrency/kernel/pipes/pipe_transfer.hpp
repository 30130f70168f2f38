#pragma once

// Moving the values of one pipe into another, batch by batch through a function, never letting
// the output run ahead of its reader: after each batch the transfer waits for the output's
// pushback. The link it makes first lets flushes cross: a flush of the input waits until the
// values the transfer took are flushed out of the output, and the output's upstream flush
// reaches back to the input. The transfer ends when the input is closed and drained, or when
// it finds the output closed, in which case it closes the input for reading.

#include <utility>
#include <vector>

#include "concurrency/kernel/pipes/pipe.hpp"

namespace nimbic::Pipe {

namespace detail {

// The two entries that chain `in` to `out` for flushing; they outlive any transfer. The input
// owns the output through its consumer, as values flow; the output names the input without
// owning it, and itself by address: the entry lives in the output or in what it leaves.
template <typename T, typename U>
Consumer::t link(const Reader::t<T>& in, const Writer::t<U>& out) {
    add_upstream_flushed(out, [a = in.p->anchor_of(), b = out.p->anchor_of().get()] {
        return upstream_flushed_through(a, *b);
    });
    return add_consumer(in, [out] { return downstream_flushed(out); });
}

// `f(batch, k)` calls `k(output_batch)` once, at once or later. The first batch is taken in a
// later job, never inside the call.
template <typename T, typename U, typename F>
Deferred::t<unit> transfer_gen(const Reader::t<T>& in, const Writer::t<U>& out, F f) {
    if (check_invariants) {
        invariant(in);
        invariant(out);
    }
    struct loop final : Kernel_object::t {
        loop(Reader::t<T> in, Writer::t<U> out, F f)
            : in(std::move(in)), out(std::move(out)), f(std::move(f)) {}
        Reader::t<T> in;
        Writer::t<U> out;
        F f;
        Consumer::t consumer;
        Ivar::t<unit> result = Ivar::create<unit>();

        // Empty: the output is closed.
        using woke = std::optional<availability>;
        static void go(const Kernel_object::ref<loop>& l) {
            std::vector<Deferred::choice<woke>> cs;
            cs.push_back(Deferred::make_choice(values_available(l->in),
                                               [](availability a) { return woke(a); }));
            cs.push_back(Deferred::make_choice(closed(l->out), [](const unit&) { return woke(); }));
            Deferred::upon(Deferred::choose(cs), [l](const woke& w) {
                if (!w) {
                    output_closed(l);
                } else if (*w == availability::Eof) {
                    Ivar::fill(l->result, unit{});
                } else {
                    take(l);
                }
            });
        }
        static void take(const Kernel_object::ref<loop>& l) {
            read_now_result<T> now = read_now(l->in, {.consumer = l->consumer});
            if (auto* ok = std::get_if<Ok<Batch::t<T>>>(&now)) {
                l->f(std::move(ok->value), [l](const Batch::t<U>& q) { continue_(l, q); });
            } else if (std::holds_alternative<Eof>(now)) {
                Ivar::fill(l->result, unit{});
            } else {
                go(l);  // another reader took the values first
            }
        }
        static void continue_(const Kernel_object::ref<loop>& l, const Batch::t<U>& q) {
            if (is_closed(l->out)) {
                output_closed(l);
                return;
            }
            write_without_pushback_(l->out, q);
            Consumer::values_sent_downstream(l->consumer);
            Deferred::upon(pushback(l->out), [l](const unit&) { go(l); });
        }
        static void output_closed(const Kernel_object::ref<loop>& l) {
            close_read(l->in);
            Ivar::fill(l->result, unit{});
        }
    };
    Kernel_object::ref<loop> l = Kernel_object::make<loop>(in, out, std::move(f));
    l->consumer = link(in, out);
    loop::go(l);
    return Ivar::read(l->result);
}

}  // namespace detail

// `transfer'`: `f(batch)` gives the output batch, later.
template <typename T, typename U, typename F>
Deferred::t<unit> transfer_(const Reader::t<T>& in, const Writer::t<U>& out, F f) {
    return detail::transfer_gen(in, out, [f = std::move(f)](Batch::t<T> b, auto k) mutable {
        Deferred::upon(f(std::move(b)), std::move(k));
    });
}
// `f(value)` on every value.
template <typename T, typename U, typename F>
Deferred::t<unit> transfer(const Reader::t<T>& in, const Writer::t<U>& out, F f) {
    return detail::transfer_gen(
        in, out, [f = std::move(f)](Batch::t<T> b, auto k) mutable { k(Batch::map(b, f)); });
}
template <typename T>
Deferred::t<unit> transfer_id(const Reader::t<T>& in, const Writer::t<T>& out) {
    return detail::transfer_gen(in, out, [](Batch::t<T> b, auto k) { k(b); });
}

}  // namespace nimbic::Pipe
