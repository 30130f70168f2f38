#pragma once

// Feeding a writer from a pipe, one batch at a time: the next batch is taken only once the
// previous one has reached the descriptor, and a close waits for the pipe's upstream.

#include <string>

#include "concurrency/kernel/pipes/batch.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"
#include "concurrency/kernel/pipes/pipe_fold.hpp"
#include "concurrency/unix/io/writer_flush.hpp"

namespace nimbic::Writer {

// f(value) writes each value to the writer; determined once the pipe is closed and emptied.
template <typename T, typename F>
Deferred::t<unit> transfer(const t& w, const Pipe::Reader::t<T>& r, F f) {
    plinth::Bag::Elt::t<producer> upstream =
        plinth::Bag::add(w->producers_to_flush_at_close,
                         producer([r] { return Deferred::ignore(Pipe::upstream_flushed(r)); }));
    Pipe::Consumer::t c = Pipe::add_consumer(r, [w] {
        return Deferred::map(flushed(w), [](unit) { return Pipe::Flushed_result::Ok; });
    });
    Deferred::t<unit> done = Pipe::iter_(r,
                                         [w, c, f = std::move(f)](const Batch::t<T>& b) mutable {
                                             Batch::iter(b, [&](const T& v) { f(v); });
                                             Pipe::Consumer::values_sent_downstream(c);
                                             return flushed(w);
                                         },
                                         {.consumer = c});
    return Deferred::map(done, [w, upstream](unit) {
        plinth::Bag::remove(w->producers_to_flush_at_close, upstream);
        return unit{};
    });
}

// The writing end of a new pipe whose strings go to the writer, in order.
Pipe::Writer::t<std::string> pipe(const t& w);

}  // namespace nimbic::Writer
