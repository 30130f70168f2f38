#pragma once

// Reading a reader to its end: each buffer fill handed to a handler, everything gathered into
// one string, or chunks, lines and other values fed to a pipe in the background. The operations
// that close the reader close it, and wait for that, before they close their pipe.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/reader_refill.hpp"

namespace nimbic::Reader {

namespace Handle_chunk {
struct Continue {};
template <typename A>
struct Stop {
    A value;
};
template <typename A>
using t = std::variant<Continue, Stop<A>>;
}  // namespace Handle_chunk

namespace Chunk_result {
struct Eof {
    bool operator==(const Eof&) const = default;
};
template <typename A>
struct Stopped {
    A value;
    bool operator==(const Stopped&) const = default;
};
template <typename A>
using t = std::variant<Eof, Stopped<A>>;
}  // namespace Chunk_result

// handle_chunk(buffer, pos, len) sees every buffered byte; the window is consumed when its
// deferred is determined, so it must take what it needs before then. The reader is not closed.
template <typename A, typename H>
Deferred::t<Chunk_result::t<A>> read_one_chunk_at_a_time_until_eof(const t& r, H handle_chunk) {
    using S = unit;
    using R = Chunk_result::t<A>;
    return Deferred::repeat_until_finished<S, R>(
        unit{}, [r, handle_chunk = std::move(handle_chunk)](unit) mutable {
            using Step = Deferred::repeat_or_finished<S, R>;
            auto on_data = [r, &handle_chunk]() {
                return Deferred::map(
                    handle_chunk(r->buf, r->pos, r->available),
                    [r](const Handle_chunk::t<A>& h) -> Step {
                        Internal::consume(r, r->available);
                        if (const auto* stop = std::get_if<Handle_chunk::Stop<A>>(&h)) {
                            return Deferred::Finished<R>{Chunk_result::Stopped<A>{stop->value}};
                        }
                        return Deferred::Repeat<S>{unit{}};
                    });
            };
            std::optional<Deferred::t<Internal::fill>> wait = Internal::get_data(r);
            if (!wait) {
                return on_data();
            }
            return Deferred::bind(*wait, [on_data](Internal::fill f) mutable {
                if (f == Internal::fill::Eof) {
                    return Deferred::return_(Step{Deferred::Finished<R>{Chunk_result::Eof{}}});
                }
                return on_data();
            });
        });
}

// The values of `read` (a function of the reader answering a deferred Read_result) up to the
// end of the input or until the pipe is closed; then the reader is closed, then the pipe.
template <typename A, typename F>
Pipe::Reader::t<A> read_all(const t& r, F read) {
    auto [pr, pw] = Pipe::create<A>();
    Deferred::t<unit> done = Deferred::repeat_until_finished<unit, unit>(
        unit{}, [r, pw, read = std::move(read)](unit) mutable {
            using Step = Deferred::repeat_or_finished<unit, unit>;
            return Deferred::bind(read(r), [pw](const Read_result::t<A>& x) {
                const auto* ok = std::get_if<Read_result::Ok<A>>(&x);
                if (ok == nullptr || Pipe::is_closed(pw)) {
                    return Deferred::return_(Step{Deferred::Finished<unit>{}});
                }
                return Deferred::map(Pipe::write(pw, ok->value),
                                     [](unit) { return Step{Deferred::Repeat<unit>{}}; });
            });
        });
    Deferred::upon(done,
                   [r, pw](unit) { Deferred::upon(close(r), [pw](unit) { Pipe::close(pw); }); });
    return pr;
}

// The lines of `read_line`, in a pipe.
Pipe::Reader::t<std::string> lines(const t& r);
// Everything up to the end of the input; the reader is closed.
Deferred::t<std::string> contents(const t& r);
Deferred::t<std::string> file_contents(const std::string& file);
// Each buffer fill into `w` until the end of the input or until `w` is closed; neither the
// reader nor the pipe is closed.
Deferred::t<unit> transfer(const t& r, const Pipe::Writer::t<std::string>& w);
// Each buffer fill, in a pipe.
Pipe::Reader::t<std::string> pipe(const t& r);

}  // namespace nimbic::Reader
