#include "concurrency/extra/rpc/rpc_connection.hpp"

#include <algorithm>
#include <vector>

#include "base/plinth/lib/os/process/unix_rlimit.hpp"
#include "base/sexp/core/conv.hpp"
#include "concurrency/extra/rpc/rpc_buffered_message.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/clock_event.hpp"
#include "concurrency/kernel/core/nimbic_stream.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/io/reader_refill.hpp"
#include "concurrency/unix/io/reader_wirepack.hpp"
#include "concurrency/unix/io/writer_write.hpp"

namespace nimbic::Rpc::Connection {

namespace {

using Protocol::Message::Bin_io;
using message_read = Reader::Read_result::t<Protocol::Message::t>;

void write_message(const Writer::t& w, const Protocol::Message::t& m) {
    Writer::write_wirepack(w, Bin_io::bin_writer_t, m);
}

// Starts closing unless it has started: the writer and then the reader are closed, and every
// open query is answered once with `e`.
void start_close(const t& c, const Protocol::Rpc_error::t& e) {
    if (Ivar::is_full(c->close_started)) {
        return;
    }
    Ivar::fill(c->close_started, unit{});
    // Under way before any handler runs: a handler that raises does not keep it from ending.
    Deferred::upon(Writer::close(c->writer), [c](unit) {
        Deferred::upon(Reader::close(c->reader),
                       [c](unit) { Ivar::fill(c->close_finished, unit{}); });
    });
    auto open = plinth::Plinth_hashtbl::to_alist(c->open_queries);
    plinth::Plinth_hashtbl::clear(c->open_queries);
    for (const auto& [id, handler] : open) {
        // A handler's raise goes to the current monitor, as its failed answer would; the
        // handlers after it are answered all the same.
        Monitor::within([&] {
            Deferred::dont_wait_for(
                (*handler)(Protocol::Response::t{id, plinth::Result::Error(e)}));
        });
    }
}

// Closes with `e` and hands it to the error handler through the current (loop) monitor.
[[noreturn]] void fail(const t& c, const Protocol::Rpc_error::t& e) {
    start_close(c, e);
    Rpc_error::raise(e);
}

int64_t max_frame_length(const t& c) {
    return c->max_frame_length.value_or(Reader::default_max_wirepack_len);
}

Deferred::t<message_read> read_message(const t& c) {
    return Reader::read_wirepack(c->reader, Bin_io::bin_reader_t, {.max_len = max_frame_length(c)});
}

// What handling one message leaves the read loop to do: read the next one now, or nothing
// (closing has begun, or a continuation resumes the loop).
enum class then { Read_next, Done };

void read_messages(const t& c);
bool may_read_next(const t& c);

then after_query(const t& c, query_outcome o) {
    if (o == query_outcome::Continue) {
        return then::Read_next;
    }
    start_close(c, Protocol::Rpc_error::Connection_closed{});
    return then::Done;
}

// Whether reading goes on.
bool apply_decision(const t& c, Protocol::Query_id::t id, const decision& d) {
    if (Ivar::is_full(c->close_started)) {
        return false;
    }
    if (const auto* die = std::get_if<Die>(&d.v)) {
        fail(c, die->error);
    }
    if (std::holds_alternative<Remove>(d.v)) {
        plinth::Plinth_hashtbl::remove(c->open_queries, id);
    } else if (const auto* r = std::get_if<Replace>(&d.v)) {
        plinth::Plinth_hashtbl::set(c->open_queries, id,
                                    std::make_shared<response_handler>(r->handler));
    }
    return true;
}

then handle_response(const t& c, const Protocol::Response::t& r) {
    const std::shared_ptr<response_handler>* found =
        plinth::Plinth_hashtbl::find_ptr(c->open_queries, r.id);
    if (found == nullptr) {
        fail(c, Protocol::Rpc_error::Unknown_query_id{r.id});
    }
    const std::shared_ptr<response_handler> h = *found;
    Deferred::t<decision> d = (*h)(r);
    if (std::optional<decision> now = Deferred::peek(d)) {
        return apply_decision(c, r.id, *now) ? then::Read_next : then::Done;
    }
    Deferred::upon(d, [c, id = r.id](const decision& x) {
        if (apply_decision(c, id, x) && may_read_next(c)) {
            read_messages(c);
        }
    });
    return then::Done;
}

then handle_message(const t& c, const Protocol::Message::t& m) {
    c->last_heard = Wall_clock::now();
    if (const auto* q = std::get_if<Protocol::Message::Query>(&m)) {
        response_writer respond = [started = c->close_started](const Writer::t& w,
                                                               const Protocol::Response::t& r) {
            if (Ivar::is_empty(started)) {
                write_message(w, Protocol::Message::Response{r});
            }
        };
        return after_query(
            c, c->handle_query(q->query, c->writer, respond, Ivar::read(c->close_started)));
    }
    if (const auto* r = std::get_if<Protocol::Message::Response>(&m)) {
        return handle_response(c, r->response);
    }
    return then::Read_next;
}

// Handles the message that the reader's own read `d` gives. `choose` takes the last of the
// choices determined together: closing wins.
void loop(const t& c, const Deferred::t<message_read>& d) {
    using step = std::optional<Protocol::Message::t>;
    std::vector<Deferred::choice<std::optional<step>>> cs;
    cs.push_back(Deferred::make_choice(d, [](const message_read& r) -> std::optional<step> {
        if (const auto* ok = std::get_if<Reader::Read_result::Ok<Protocol::Message::t>>(&r)) {
            return step(ok->value);
        }
        return step();
    }));
    cs.push_back(Deferred::make_choice(Ivar::read(c->close_started),
                                       [](unit) { return std::optional<step>(); }));
    Deferred::upon(Deferred::choose(cs), [c](const std::optional<step>& s) {
        if (!s) {
            return;
        }
        if (!*s) {
            start_close(c, Protocol::Rpc_error::Connection_closed{});
            return;
        }
        if (handle_message(c, **s) == then::Read_next && may_read_next(c)) {
            read_messages(c);
        }
    });
}

// Whether the next message may be read now. While the writer holds more than the bound of
// unsent bytes, reading resumes once it has flushed: the answers to a peer that does not read
// them stay within the bound.
bool may_read_next(const t& c) {
    if (is_closed(c)) {
        return false;
    }
    if (Writer::bytes_to_write(c->writer) <= c->max_unflushed_bytes) {
        return true;
    }
    Deferred::upon(Deferred::any_unit(std::vector<Deferred::t<unit>>{Writer::flushed(c->writer),
                                                                     Ivar::read(c->close_started)}),
                   [c](unit) {
                       if (!is_closed(c)) {
                           read_messages(c);
                       }
                   });
    return false;
}

// Reads and handles the messages one at a time, in order. The messages after a response or a
// heartbeat whose whole frames are already buffered are handled in this job; a refill's bytes
// are looked at in the job that gets them.
void read_messages(const t& c) {
    const Reader::t& r = c->reader;
    for (;;) {
        Reader::Internal::use(r);
        std::optional<Protocol::Message::t> m = Buffered_message::take(r, max_frame_length(c));
        if (!m) {
            break;
        }
        Reader::Internal::end_use(r);
        const bool query = std::holds_alternative<Protocol::Message::Query>(*m);
        if (handle_message(c, *m) == then::Done || !may_read_next(c)) {
            return;
        }
        if (query && r->available > 0) {
            // The jobs the query started (its computation, its answer) run before the next
            // message is handled, as they do when each message takes the reader's own read.
            loop(c, read_message(c));
            return;
        }
    }
    if (r->available == 0) {
        Deferred::upon(*Reader::Internal::get_data(r), [c](Reader::Internal::fill f) {
            Reader::Internal::end_use(c->reader);
            if (is_closed(c)) {
                return;
            }
            if (f == Reader::Internal::fill::Eof) {
                start_close(c, Protocol::Rpc_error::Connection_closed{});
                return;
            }
            read_messages(c);
        });
        return;
    }
    // Part of a frame: the reader's own read waits for the rest.
    Reader::Internal::end_use(r);
    loop(c, read_message(c));
}

void heartbeat(const t& c) {
    if (Ivar::is_full(c->close_started)) {
        return;
    }
    if (Wall_clock::now() - c->last_heard > heartbeat_timeout) {
        fail(c, Protocol::Rpc_error::Connection_closed{});
    }
    write_message(c->writer, Protocol::Message::Heartbeat{});
}

void start(const t& c) {
    c->last_heard = Wall_clock::now();
    Monitor::t loop_monitor = Monitor::create({.name = "RPC connection loop"});
    std::vector<Nimbic_stream::t<std::exception_ptr>> errors{
        Monitor::errors(Writer::monitor(c->writer)), Monitor::errors(loop_monitor)};
    // The monitors' streams hold the handler: a weak reference lets the connection go.
    std::weak_ptr<record> weak = c;
    Nimbic_stream::iter_durably(Nimbic_stream::interleave(Nimbic_stream::of_list(errors)),
                                [weak](const std::exception_ptr& exn) {
                                    Protocol::Rpc_error::t e = Rpc_error::detail::of_exn(exn);
                                    if (t c = weak.lock()) {
                                        start_close(c, e);
                                    }
                                    Rpc_error::raise(e);
                                });
    Monitor::within(
        [c] {
            Clock::every(heartbeat_every, [c] { heartbeat(c); },
                         {.stop = Ivar::read(c->close_started)});
            read_messages(c);
        },
        {.monitor = loop_monitor});
}

using header_read = Monitor::detail::outcome<Reader::Read_result::t<Header::t>>;

// Whether the reader failed because the stream ended inside a frame.
bool ended_inside_frame(const std::exception_ptr& e) {
    parenlib::Sexp::t s = parenlib::Conv::sexp_of_exn(Monitor::extract_exn(e));
    if (!s.is_list() || s.items().size() != 2 || !s.items()[1].is_list() ||
        s.items()[1].items().empty()) {
        return false;
    }
    const parenlib::Sexp::t& what = s.items()[1].items()[0];
    return what.is_atom() && what.text().starts_with("got Eof with");
}

// What the peer's header makes of the connection; none: the time ran out.
create_result handshake(const t& c, const std::optional<header_read>& got) {
    namespace T = Handshake_error::T;
    auto failed = [](T::t e) {
        return Handshake_error::result_to_exn_result(
            plinth::Result::t<t, T::t>(plinth::Result::Error(std::move(e))));
    };
    if (!got) {
        return failed(T::Timeout{});
    }
    if (got->is_error()) {
        if (ended_inside_frame(got->error_value())) {
            return failed(T::Eof{});
        }
        return plinth::Result::Error(Monitor::extract_exn(got->error_value()));
    }
    const auto* ok = std::get_if<Reader::Read_result::Ok<Header::t>>(&got->ok_value());
    if (ok == nullptr) {
        return failed(T::Eof{});
    }
    std::optional<int64_t> v = Header::negotiate_version(Header::local(), ok->value);
    if (!v) {
        return failed(T::Negotiation_failed{});
    }
    if (*v != 1) {
        return failed(T::Negotiated_unexpected_version{*v});
    }
    start(c);
    return plinth::Result::Ok(c);
}

}  // namespace

namespace detail {

Deferred::t<create_result> create(query_handler handle_query, const limits& l, const Reader::t& r,
                                  const Writer::t& w) {
    // First: the clock refuses a time-out it cannot keep before the header is written.
    auto [timeout, event] = Clock::after_event(l.handshake_timeout);
    t c = std::make_shared<record>(record{
        r, w,
        plinth::Plinth_hashtbl::Poly::create<Protocol::Query_id::t,
                                             std::shared_ptr<response_handler>>({.size = 10}),
        plinth::Plinth_hashtbl::Poly::create<Protocol::Query_id::t, Ivar::t<unit>>({.size = 10}),
        std::move(handle_query), Ivar::create<unit>(), Ivar::create<unit>(), 0, l.max_frame_length,
        l.max_unflushed_bytes});
    Writer::write_wirepack(w, Header::bin_t.writer, Header::local());
    int64_t max_len = l.max_frame_length.value_or(Reader::default_max_wirepack_len);
    // A malformed frame fails the read; it answers the handshake instead of escaping it.
    Deferred::t<header_read> header = Monitor::try_with(
        [r, max_len] {
            return Reader::read_wirepack(r, Header::bin_t.reader, {.max_len = max_len});
        },
        {.name = "RPC handshake"});
    using got = std::optional<header_read>;
    // `choose` takes the last of the choices determined together: a header that came wins.
    std::vector<Deferred::choice<got>> cs;
    cs.push_back(
        Deferred::make_choice(timeout, [](const Clock_event::ready_value&) { return got(); }));
    cs.push_back(Deferred::make_choice(header, [](const header_read& h) { return got(h); }));
    return Deferred::map(Deferred::choose(cs), [c, event](const got& g) {
        Clock::Event::abort(event);
        return handshake(c, g);
    });
}

}  // namespace detail

Deferred::t<unit> close(const t& c) {
    start_close(c, Protocol::Rpc_error::Connection_closed{});
    return close_finished(c);
}

Deferred::t<unit> close_finished(const t& c) {
    return Ivar::read(c->close_finished);
}

bool is_closed(const t& c) {
    return Ivar::is_full(c->close_started);
}

int64_t bytes_to_write(const t& c) {
    return Writer::bytes_to_write(c->writer);
}

plinth::Result::t<unit, Closed> dispatch(const t& c, const Protocol::Query::t& q,
                                         std::optional<response_handler> handler) {
    if (is_closed(c)) {
        return plinth::Result::Error(Closed{});
    }
    write_message(c->writer, Protocol::Message::Query{q});
    if (handler) {
        plinth::Plinth_hashtbl::set(c->open_queries, q.id,
                                    std::make_shared<response_handler>(std::move(*handler)));
    }
    return plinth::Result::Ok(unit{});
}

parenlib::Sexp::t sexp_of_t(const t& c) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    auto field = [](const char* name, parenlib::Sexp::t v) { return list({atom(name), v}); };
    auto unit_sexp = [](const unit&) { return parenlib::Conv::sexp_of_unit(); };
    auto ivar = [unit_sexp](const Ivar::t<unit>& i) { return Ivar::sexp_of_t(unit_sexp, i); };
    return list(
        {field("reader", Reader::sexp_of_t(c->reader)),
         field("writer", Writer::sexp_of_t(c->writer)),
         field("open_queries",
               plinth::Plinth_hashtbl::sexp_of_t(
                   parenlib::Conv::sexp_of_int,
                   [](const std::shared_ptr<response_handler>&) { return atom("<opaque>"); },
                   c->open_queries)),
         field("open_streaming_responses",
               plinth::Plinth_hashtbl::sexp_of_t(parenlib::Conv::sexp_of_int, ivar,
                                                 c->open_streaming_responses)),
         field("handle_query", atom("<fun>")), field("close_started", ivar(c->close_started)),
         field("close_finished", ivar(c->close_finished))});
}

int64_t default_max_connections() {
    // Left for the process's other descriptors: listening sockets, files, connections it makes.
    constexpr int64_t reserve = 128;
    const int64_t most = Tcp::Server::create_options<Tcp::Inet::t>{}.max_connections;
    namespace RLimit = plinth::Plinth_unix::RLimit;
    const RLimit::limit table = RLimit::get(RLimit::resource::Num_file_descriptors).cur;
    const auto* n = std::get_if<RLimit::Limit>(&table);
    return n == nullptr ? most : std::clamp(n->n - reserve, int64_t{1}, most);
}

Deferred::t<create_result> client(const std::string& host, int64_t port) {
    auto body = [host, port] {
        return Deferred::bind(
            Tcp::connect(Tcp::to_host_and_port(host, port)),
            [](const std::pair<Reader::t, Writer::t>& rw) {
                return Deferred::bind(
                    create(rw.first, rw.second, unit{}), [rw](const create_result& res) {
                        if (res.is_ok()) {
                            return Deferred::return_(res.ok_value());
                        }
                        // The caller gets no handle on the socket: it is closed here.
                        return Deferred::map(
                            Tcp::detail::close_connection(rw.first, rw.second),
                            [e = res.error_value()](unit) -> t { std::rethrow_exception(e); });
                    });
            });
    };
    return Deferred::map(Monitor::try_with(body), [](const Monitor::detail::outcome<t>& o) {
        return o.is_ok() ? create_result(plinth::Result::Ok(o.ok_value()))
                         : create_result(plinth::Result::Error(o.error_value()));
    });
}

}  // namespace nimbic::Rpc::Connection
