/*
 * Two loops drain a reader: contents_inner gathers the bytes into one string and then closes the
 * reader, while transfer_inner hands each buffer fill to a pipe and leaves closing to its caller.
 * The public functions add how the reader is opened or taken, through with_file, do_read or
 * Internal::use. State that outlives a step is captured by value or through shared pointers,
 * because steps may run after the function that started them has returned.
 */
#include "concurrency/unix/io/reader_pipe.hpp"

#include "concurrency/unix/io/reader_read.hpp"

namespace nimbic::Reader {

namespace {

constexpr int64_t contents_chunk = 1024;

Deferred::t<std::string> contents_inner(const t& r) {
    auto out = std::make_shared<std::string>();
    out->reserve(contents_chunk);
    auto scratch = std::make_shared<std::string>(contents_chunk, '\0');
    Deferred::t<unit> done = Deferred::repeat_until_finished<unit, unit>(unit{}, [r, out,
                                                                                  scratch](unit) {
        using Step = Deferred::repeat_or_finished<unit, unit>;
        return Deferred::map(Internal::read_substring(r, plinth::Substring::create(scratch)),
                             [out, scratch](const Read_result::t<int64_t>& x) -> Step {
                                 if (const auto* ok = std::get_if<Read_result::Ok<int64_t>>(&x)) {
                                     // scratch is reused for each read, so just its first
                                     // ok->value bytes are new. Input of 1500 bytes may come as
                                     // 1024 and then 476, and the second append must leave out the
                                     // 548 stale bytes behind them.
                                     out->append(*scratch, 0, static_cast<size_t>(ok->value));
                                     return Deferred::Repeat<unit>{};
                                 }
                                 return Deferred::Finished<unit>{};
                             });
    });
    return Deferred::bind(done, [r, out](unit) {
        return Deferred::map(close(r), [out](unit) { return std::move(*out); });
    });
}

Deferred::t<unit> transfer_inner(const t& r, const Pipe::Writer::t<std::string>& w) {
    return Deferred::repeat_until_finished<unit, unit>(unit{}, [r, w](unit) {
        using Step = Deferred::repeat_or_finished<unit, unit>;
        auto on_data = [r, w]() {
            // Tested before anything is consumed, so bytes that find the pipe closed stay in the
            // reader's buffer.
            if (Pipe::is_closed(w)) {
                return Deferred::return_(Step{Deferred::Finished<unit>{}});
            }
            std::string chunk = parenlib::Bigstring::sub_string(r->buf, r->pos, r->available);
            Internal::consume(r, r->available);
            // The next fill waits for the deferred of this write, so a slow consumer holds back
            // the reading.
            return Deferred::map(Pipe::write(w, std::move(chunk)),
                                 [](unit) { return Step{Deferred::Repeat<unit>{}}; });
        };
        std::optional<Deferred::t<Internal::fill>> wait = Internal::get_data(r);
        if (!wait) {
            return on_data();
        }
        return Deferred::bind(*wait, [on_data](Internal::fill f) {
            if (f == Internal::fill::Eof) {
                return Deferred::return_(Step{Deferred::Finished<unit>{}});
            }
            return on_data();
        });
    });
}

}  // namespace

Pipe::Reader::t<std::string> lines(const t& r) {
    Internal::use(r);
    return read_all<std::string>(r, [](const t& x) { return Internal::read_line(x); });
}

Deferred::t<std::string> contents(const t& r) {
    return Internal::do_read(r, [&] { return contents_inner(r); });
}

Deferred::t<std::string> file_contents(const std::string& file) {
    return with_file(file, [](const t& r) { return contents_inner(r); });
}

Deferred::t<unit> transfer(const t& r, const Pipe::Writer::t<std::string>& w) {
    Internal::use(r);
    return transfer_inner(r, w);
}

Pipe::Reader::t<std::string> pipe(const t& r) {
    auto [pr, pw] = Pipe::create<std::string>();
    Internal::use(r);
    // The pipe is returned while the transfer goes on. If it is closed early, transfer_inner
    // finishes at its next chunk, and the reader is still closed.
    Deferred::upon(transfer_inner(r, pw),
                   [r, pw](unit) { Deferred::upon(close(r), [pw](unit) { Pipe::close(pw); }); });
    return pr;
}

}  // namespace nimbic::Reader
