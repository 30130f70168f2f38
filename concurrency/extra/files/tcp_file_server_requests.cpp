// How the file server answers "open_file": each request gets a pipe of the file's lines, read
// from disk up to the snapshot's count for `Read`, then the messages written later, until the
// file is closed, the client aborts or something fails (the last item then says what).

#include <variant>
#include <vector>

#include "base/plinth/lib/core/exn.hpp"
#include "concurrency/extra/files/tcp_file_server.hpp"
#include "concurrency/extra/rpc/rpc_connection.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"
#include "concurrency/unix/io/reader_read.hpp"

namespace nimbic::Tcp_file::Server {

namespace {

namespace Open_file = Protocol::Open_file;
using Items = Pipe::Writer::t<Open_file::Response::t>;
using Aborted = Deferred::t<unit>;
using Handler = std::function<Deferred::t<unit>(const t&, const Items&, const Aborted&)>;

namespace Race {
// The result of waiting for a value or the client's abort, whichever comes first. Inside this
// namespace the name means the outcome; outside it, `Aborted` is the deferred that is waited for.
struct Aborted {};
template <typename T>
struct Read {
    T value;
};
template <typename T>
using t = std::variant<Aborted, Read<T>>;
}  // namespace Race

template <typename T>
Deferred::t<Race::t<T>> with_aborted(const Deferred::t<T>& d, const Aborted& aborted) {
    using R = Race::t<T>;
    // The abort has to win a tie because handle_open_file closes the pipe on abort, and a sender
    // that went on with the value would write to a closed pipe.
    return Deferred::choose(std::vector<Deferred::choice<R>>{
        Deferred::make_choice(d, [](const T& v) { return R(Race::Read<T>{v}); }),
        // Last, so that it wins when both are determined.
        Deferred::make_choice(aborted, [](unit) { return R(Race::Aborted{}); })});
}

// The result is the pipe's pushback. The senders wait for it before taking the next item, so a
// slow client holds back the reading instead of filling memory.
Deferred::t<unit> send_msg_to_client(const Items& items, const Message::t& m) {
    return Pipe::write(items, Open_file::Response::t{plinth::Result::Ok(m)});
}

using Stream = Nimbic_stream::t<Message::t>;
using Next = Nimbic_stream::next<Message::t>;

// Sends each message of the stream until it ends or the client aborts.
Deferred::t<unit> send_stream(const Stream& s, const Items& items, const Aborted& aborted) {
    using Step = Deferred::repeat_or_finished<Stream, unit>;
    return Deferred::repeat_until_finished<Stream, unit>(s, [items, aborted](const Stream& rest) {
        return Deferred::bind(
            with_aborted(Nimbic_stream::next_(rest), aborted), [items](const Race::t<Next>& r) {
                const auto* read = std::get_if<Race::Read<Next>>(&r);
                const auto* cons =
                    read == nullptr
                        ? nullptr
                        : std::get_if<Nimbic_stream::Cons<Message::t>>(&read->value.cell);
                // Null in two cases, an abort and the end of the stream, and both finish the loop
                // normally. What closes the pipe afterwards is handle_open_file.
                if (cons == nullptr) {
                    return Deferred::return_(Step(Deferred::Finished<unit>{unit{}}));
                }
                return Deferred::map(
                    send_msg_to_client(items, cons->value),
                    [rest = cons->rest](unit) { return Step(Deferred::Repeat<Stream>{rest}); });
            });
    });
}

Deferred::t<unit> tail(const t& file, const Items& items, const Aborted& aborted) {
    // Collects at the moment of the call, so the client gets messages written from now on and none
    // from before. For a static or closed file the stream has already ended and the request
    // finishes at once.
    return send_stream(Tail::collect(file->tail), items, aborted);
}

using Line = Reader::Read_result::t<std::string>;

// Lines i .. n from the reader, then the stream.
Deferred::t<unit> send_lines(const Reader::t& r, const t& file, int64_t n, const Stream& s,
                             const Items& items, const Aborted& aborted) {
    using Step = Deferred::repeat_or_finished<int64_t, unit>;
    return Deferred::repeat_until_finished<int64_t, unit>(
        int64_t{1}, [r, file, n, s, items, aborted](int64_t i) -> Deferred::t<Step> {
            if (i > n) {
                // The stream can last as long as the file stays open for writing, so the reader is
                // given up first; nothing after this needs it, hence no wait.
                Deferred::dont_wait_for(Reader::close(r));
                return Deferred::map(send_stream(s, items, aborted),
                                     [](unit) { return Step(Deferred::Finished<unit>{unit{}}); });
            }
            return Deferred::bind(
                with_aborted(Reader::read_line(r), aborted),
                [file, n, i, items](const Race::t<Line>& race) -> Deferred::t<Step> {
                    const auto* read = std::get_if<Race::Read<Line>>(&race);
                    if (read == nullptr) {
                        return Deferred::return_(Step(Deferred::Finished<unit>{unit{}}));
                    }
                    const auto* line =
                        std::get_if<Reader::Read_result::Ok<std::string>>(&read->value);
                    if (line == nullptr) {
                        throw Unexpected_eof_when_reading_lines(file->filename, n, i - 1);
                    }
                    return Deferred::map(
                        send_msg_to_client(items, Message::String{line->value}),
                        [i](unit) { return Step(Deferred::Repeat<int64_t>{i + 1}); });
                });
        });
}

Deferred::t<unit> read(const t& file, const Items& items, const Aborted& aborted) {
    return Deferred::bind(
        snapshot_state(file), [file, items, aborted](const std::pair<int64_t, Stream>& snapshot) {
            return Reader::with_file(
                file->filename, [file, items, aborted, snapshot](const Reader::t& r) {
                    return send_lines(r, file, snapshot.first, snapshot.second, items, aborted);
                });
        });
}

Deferred::t<unit> dispatch(const detail::state& s, const std::string& name, const Handler& handler,
                           const Items& items, const Aborted& aborted) {
    std::string filename = Open_file::canonicalize(name);
    std::optional<t> file = detail::find(s, filename);
    // A missing file is an ordinary item in the pipe, not an exception, so the client can tell it
    // from an Unknown failure. The error carries the canonical name, which may differ from the one
    // sent.
    if (!file) {
        Deferred::t<unit> pushback =
            Pipe::write(items, {plinth::Result::Error(Open_file::Error::File_not_found{filename})});
        return Deferred::map(pushback, [items](unit) {
            Pipe::close(items);
            return unit{};
        });
    }
    return handler(*file, items, aborted);
}

using Answer = plinth::Result::t<Pipe::Reader::t<Open_file::Response::t>, unit>;

Deferred::t<Answer> handle_open_file(detail::state* const& s, const Open_file::Query::t& q,
                                     const Aborted& aborted) {
    // The reader is returned at once and the pipe is filled in the background, so the reply does
    // not wait for any line to be read.
    auto [reader, items] = Pipe::create<Open_file::Response::t>();
    // Closing on abort is done here, apart from the handler, which may be waiting on a read or a
    // flush at that moment.
    Deferred::upon(aborted, [items](unit) { Pipe::close(items); });
    const auto& open = std::get<Open_file::Query::Open>(q);
    Handler handler = open.mode == Open_file::Mode::t::Read ? Handler(read) : Handler(tail);
    Deferred::upon(
        // Now: the request's starting point is the moment the query is handled.
        Monitor::try_with([s, name = open.name, handler, items,
                           aborted] { return dispatch(*s, name, handler, items, aborted); },
                          {.run = Monitor::run::Now}),
        [items](const Monitor::detail::outcome<unit>& r) {
            // After an abort the pipe is closed already, and a late failure has nobody to go to,
            // so it is dropped.
            if (r.is_error() && !Pipe::is_closed(items)) {
                // No wait for pushback: this is the last item and the pipe is closed right after
                // it.
                Pipe::write_without_pushback(
                    items, {plinth::Result::Error(Open_file::Error::Unknown{
                               plinth::Exn::to_string(Monitor::extract_exn(r.error_value()))})});
            }
            // Reached on success as well; the closed pipe is how the client learns that no more
            // messages will come.
            Pipe::close(items);
        });
    return Deferred::return_(Answer(plinth::Result::Ok(reader)));
}

}  // namespace

Deferred::t<Tcp::Server::t<Socket::Address::Inet::t, int64_t>>
serve(std::function<bool(const Socket::Address::Inet::t&)> auth, int64_t port) {
    using S = detail::state*;
    auto implementations = Rpc::Implementations::create_exn<S>(
        {Rpc::Pipe_rpc::implement<S>(
            Open_file::rpc(),
            std::function<Deferred::t<Answer>(const S&, const Open_file::Query::t&,
                                              const Aborted&)>(handle_open_file))},
        Rpc::Implementations::Ignore{});
    detail::set_serving_on(port);
    // Every connection gets a pointer to the same state, which stays valid for the whole process
    // because the state is never destroyed.
    return Rpc::Connection::serve<Socket::Address::Inet::t, int64_t, S>(
        implementations, [](const Socket::Address::Inet::t&) { return &detail::the_state(); },
        Tcp::on_port(port), {.auth = std::move(auth)});
}

}  // namespace nimbic::Tcp_file::Server
