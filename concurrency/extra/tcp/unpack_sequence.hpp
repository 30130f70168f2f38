#pragma once

// A stream of bytes, from a reader or a pipe of strings, turned into a pipe of the values an
// unpack buffer finds in it. The caller gets the pipe at once and, when the run ends, why it
// ended. The pipe's pushback paces the reading: no more input is read while the consumer has
// not made room.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/bytes/unpack_buffer.hpp"
#include "base/plinth/lib/containers/queue.hpp"
#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/wirepack/lib/type_class.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/pipes/batch.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/reader_pipe.hpp"
#include "concurrency/unix/io/reader_wirepack.hpp"

namespace nimbic::Unpack_sequence {

using plinth::unit;

namespace Outcome {

struct Input_closed {};
template <typename V, typename P>
struct Input_closed_in_the_middle_of_data {
    plinth::Unpack_buffer::t<V, P> buffer;
};
template <typename V, typename P>
struct Output_closed {
    // Unpacked but not written.
    plinth::Plinth_queue::t<V> values;
    plinth::Unpack_buffer::t<V, P> buffer;

    Output_closed(plinth::Plinth_queue::t<V> values, plinth::Unpack_buffer::t<V, P> buffer)
        : values(std::move(values)), buffer(std::move(buffer)) {}
    // Outcomes travel in deferreds, which copy them.
    Output_closed(const Output_closed& o)
        : values(plinth::Plinth_queue::copy(o.values)), buffer(o.buffer) {}
    Output_closed(Output_closed&&) = default;
    Output_closed& operator=(const Output_closed& o) {
        values = plinth::Plinth_queue::copy(o.values);
        buffer = o.buffer;
        return *this;
    }
    Output_closed& operator=(Output_closed&&) = default;
};
struct Unpack_error {
    plinth::Error::t error;
};
template <typename V, typename P>
using t = std::variant<Input_closed, Input_closed_in_the_middle_of_data<V, P>, Output_closed<V, P>,
                       Unpack_error>;

namespace detail {
plinth::Error::t input_closed();
plinth::Error::t input_closed_in_the_middle_of_data();
plinth::Error::t output_closed();
plinth::Error::t unpack_error(const plinth::Error::t& e);
parenlib::Sexp::t tagged(const char* name, std::vector<parenlib::Sexp::t> args);
}  // namespace detail

template <typename V, typename P>
plinth::Error::t to_error(const t<V, P>& o) {
    if (std::holds_alternative<Input_closed>(o)) {
        return detail::input_closed();
    }
    if (std::holds_alternative<Input_closed_in_the_middle_of_data<V, P>>(o)) {
        return detail::input_closed_in_the_middle_of_data();
    }
    if (std::holds_alternative<Output_closed<V, P>>(o)) {
        return detail::output_closed();
    }
    return detail::unpack_error(std::get<Unpack_error>(o).error);
}

template <typename V, typename P, typename FV, typename FP>
parenlib::Sexp::t sexp_of_t(FV&& sexp_of_value, FP&& sexp_of_partial, const t<V, P>& o) {
    auto buffer = [&](const plinth::Unpack_buffer::t<V, P>& b) {
        return plinth::Unpack_buffer::sexp_of_t(sexp_of_value, sexp_of_partial, b);
    };
    if (std::holds_alternative<Input_closed>(o)) {
        return parenlib::Sexp::atom("Input_closed");
    }
    if (const auto* m = std::get_if<Input_closed_in_the_middle_of_data<V, P>>(&o)) {
        return detail::tagged("Input_closed_in_the_middle_of_data", {buffer(m->buffer)});
    }
    if (const auto* c = std::get_if<Output_closed<V, P>>(&o)) {
        return detail::tagged(
            "Output_closed",
            {plinth::Plinth_queue::sexp_of_t(sexp_of_value, c->values), buffer(c->buffer)});
    }
    return detail::tagged("Unpack_error",
                          {plinth::Error::sexp_of_t(std::get<Unpack_error>(o).error)});
}

}  // namespace Outcome

template <typename V, typename P>
using result = std::pair<Pipe::Reader::t<V>, Deferred::t<Outcome::t<V, P>>>;

namespace detail {

template <typename V, typename P>
using step = Deferred::repeat_or_finished<unit, Outcome::t<V, P>>;

// One unpacked batch: stop with an outcome, or go on once the pipe is within its budget.
template <typename V, typename P>
Deferred::t<step<V, P>> handle_unpack(plinth::Or_error::t<plinth::Plinth_queue::t<V>> unpacked,
                                      const plinth::Unpack_buffer::t<V, P>& buffer,
                                      const Pipe::Writer::t<V>& w) {
    using S = step<V, P>;
    using R = Outcome::t<V, P>;
    if (unpacked.is_error()) {
        return Deferred::return_(
            S{Deferred::Finished<R>{Outcome::Unpack_error{unpacked.error_value()}}});
    }
    plinth::Plinth_queue::t<V> values = std::move(unpacked).ok_value();
    // Checked before the emptiness, so that a batch without values also sees the close.
    if (Pipe::is_closed(w)) {
        return Deferred::return_(
            S{Deferred::Finished<R>{Outcome::Output_closed<V, P>{std::move(values), buffer}}});
    }
    if (plinth::Plinth_queue::is_empty(values)) {
        return Deferred::return_(S{Deferred::Repeat<unit>{}});
    }
    Batch::t<V> batch = Batch::create<V>(plinth::Plinth_queue::length(values));
    while (auto v = plinth::Plinth_queue::dequeue(values)) {
        Batch::enqueue(batch, std::move(*v));
    }
    return Deferred::map(Pipe::write_(w, batch), [](unit) { return S{Deferred::Repeat<unit>{}}; });
}

template <typename V, typename P>
Outcome::t<V, P> at_eof(const plinth::Unpack_buffer::t<V, P>& buffer) {
    plinth::Or_error::t<bool> empty = plinth::Unpack_buffer::is_empty(buffer);
    if (empty.is_error()) {
        return Outcome::Unpack_error{empty.error_value()};
    }
    if (empty.ok_value()) {
        return Outcome::Input_closed{};
    }
    return Outcome::Input_closed_in_the_middle_of_data<V, P>{buffer};
}

// The outcome once the output is closed, so that the consumer has seen the end first.
template <typename V, typename P>
Deferred::t<Outcome::t<V, P>> closing(const Deferred::t<Outcome::t<V, P>>& run,
                                      const Pipe::Writer::t<V>& w) {
    return Deferred::map(run, [w](const Outcome::t<V, P>& o) {
        Pipe::close(w);
        return o;
    });
}

}  // namespace detail

// The buffer's values from the strings of `input`, each batch of strings fed whole and
// unpacked once. `input` is not closed.
template <typename V, typename P>
result<V, P> unpack_from_string_pipe(plinth::Unpack_buffer::t<V, P> unpack_buffer,
                                     const Pipe::Reader::t<std::string>& input) {
    using R = Outcome::t<V, P>;
    using S = detail::step<V, P>;
    auto [out, w] = Pipe::create<V>();
    auto buffer = std::make_shared<plinth::Unpack_buffer::t<V, P>>(std::move(unpack_buffer));
    Deferred::t<R> run =
        Deferred::repeat_until_finished<unit, R>(unit{}, [buffer, input, w = w](unit) {
            return Deferred::bind(
                Pipe::read_(input), [buffer, w](const Pipe::read_batch_result<std::string>& r) {
                    const auto* ok = std::get_if<Pipe::Ok<Batch::t<std::string>>>(&r);
                    if (ok == nullptr) {
                        return Deferred::return_(S{Deferred::Finished<R>{detail::at_eof(*buffer)}});
                    }
                    std::optional<plinth::Error::t> refused;
                    Batch::iter(ok->value, [&](const std::string& s) {
                        if (refused) {
                            return;
                        }
                        auto fed = plinth::Unpack_buffer::feed_string(*buffer, s);
                        if (fed.is_error()) {
                            refused = fed.error_value();
                        }
                    });
                    plinth::Or_error::t<plinth::Plinth_queue::t<V>> unpacked =
                        refused ? plinth::Or_error::t<plinth::Plinth_queue::t<V>>(
                                      plinth::Result::Error(*refused))
                                : plinth::Unpack_buffer::unpack(*buffer);
                    return detail::handle_unpack(std::move(unpacked), *buffer, w);
                });
        });
    return {out, detail::closing(run, w)};
}

// The buffer's values from the chunks of `reader`, one unpack per chunk. The reader is not
// closed; an exception while reading ends the run with `Unpack_error`.
template <typename V, typename P>
result<V, P> unpack_from_reader(plinth::Unpack_buffer::t<V, P> unpack_buffer,
                                const Reader::t& reader) {
    using R = Outcome::t<V, P>;
    using S = detail::step<V, P>;
    using stop = Reader::Handle_chunk::t<R>;
    auto [out, w] = Pipe::create<V>();
    auto buffer = std::make_shared<plinth::Unpack_buffer::t<V, P>>(std::move(unpack_buffer));
    auto handle_chunk = [buffer, w = w](const plinth::Bigstring::t& buf, int64_t pos,
                                        int64_t len) -> Deferred::t<stop> {
        auto fed = plinth::Unpack_buffer::feed(*buffer, buf, {.pos = pos, .len = len});
        if (fed.is_error()) {
            return Deferred::return_(
                stop{Reader::Handle_chunk::Stop<R>{Outcome::Unpack_error{fed.error_value()}}});
        }
        return Deferred::map(
            detail::handle_unpack(plinth::Unpack_buffer::unpack(*buffer), *buffer, w),
            [](const S& s) -> stop {
                if (const auto* f = std::get_if<Deferred::Finished<R>>(&s)) {
                    return Reader::Handle_chunk::Stop<R>{f->result};
                }
                return Reader::Handle_chunk::Continue{};
            });
    };
    Deferred::t<R> run = Deferred::map(
        Monitor::try_with([reader, handle_chunk] {
            return Reader::read_one_chunk_at_a_time_until_eof<R>(reader, handle_chunk);
        }),
        [buffer](const Monitor::detail::outcome<Reader::Chunk_result::t<R>>& r) -> R {
            if (r.is_error()) {
                return Outcome::Unpack_error{plinth::Error::of_exn(r.error_value())};
            }
            if (const auto* s = std::get_if<Reader::Chunk_result::Stopped<R>>(&r.ok_value())) {
                return s->value;
            }
            return detail::at_eof(*buffer);
        });
    return {out, detail::closing(run, w)};
}

// The values of `reader` each framed by an 8-byte length, read with `bin_reader`; a frame
// longer than the readers' own limit is bad data.
template <typename V>
result<V, unit> unpack_wirepack_from_reader(wirepack::Type_class::reader<V> bin_reader,
                                            const Reader::t& reader) {
    return unpack_from_reader(
        plinth::Unpack_buffer::create_wirepack(
            bin_reader, {.max_element_length = Reader::default_max_wirepack_len}),
        reader);
}

}  // namespace nimbic::Unpack_sequence
