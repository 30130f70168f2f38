/*
 * Runs one RPC connection over a reader and a writer. Creation exchanges headers and, once version
 * 1 is agreed, starts a heartbeat and a loop that reads a message, handles it and then reads the
 * next. Queries go to the handler given at creation; responses are matched by id with the handlers
 * that dispatch stored in open_queries. Filling close_started is the one switch that stops the
 * loop, the heartbeat, late responses and new queries. Errors of the loop and the writer meet in
 * one stream handler, which closes the connection and raises them again.
 */
#include "concurrency/extra/rpc_connection.hpp"

#include <vector>

#include "base/sexp/conv.hpp"
#include "concurrency/kernel/clock.hpp"
#include "concurrency/kernel/nimbic_stream.hpp"
#include "concurrency/kernel/scheduler.hpp"
#include "concurrency/unix/reader_wirepack.hpp"
#include "concurrency/unix/writer_write.hpp"

namespace nimbic::Rpc::Connection {

namespace {

using Protocol::Message::Bin_io;
using message_read = Reader::Read_result::t<Protocol::Message::t>;

void write_message(const Writer::t& w, const Protocol::Message::t& m) {
    Writer::write_wirepack(w, Bin_io::bin_writer_t, m);
}

// Starts closing unless it has started: every open query is answered with `e`, then the
// writer and the reader are closed.
void start_close(const t& c, const Protocol::Rpc_error::t& e) {
    // The first caller decides which error the open queries receive. A second call is normal: fail
    // closes and then raises, and the handler set up in start closes again on that exception.
    if (Ivar::is_full(c->close_started)) {
        return;
    }
    // The switch is set before the handlers run, so a handler that tries to dispatch again gets
    // Closed and cannot refill the table.
    Ivar::fill(c->close_started, unit{});
    // The handlers are copied out and the table cleared before they run, so nothing they do
    // disturbs the walk. Their decisions are ignored, as no entry is left.
    auto open = plinth::Plinth_hashtbl::to_alist(c->open_queries);
    plinth::Plinth_hashtbl::clear(c->open_queries);
    for (const auto& [id, handler] : open) {
        Deferred::dont_wait_for(handler(Protocol::Response::t{id, plinth::Result::Error(e)}));
    }
    Deferred::upon(Writer::close(c->writer), [c](unit) {
        Deferred::upon(Reader::close(c->reader),
                       [c](unit) { Ivar::fill(c->close_finished, unit{}); });
    });
}

// Closes with `e` and hands it to the error handler through the current (loop) monitor.
[[noreturn]] void fail(const t& c, const Protocol::Rpc_error::t& e) {
    start_close(c, e);
    Rpc_error::raise(e);
}

Deferred::t<message_read> read_message(const t& c) {
    return Reader::read_wirepack(
        c->reader, Bin_io::bin_reader_t,
        {.max_len = c->max_frame_length.value_or(Reader::default_max_wirepack_len)});
}

void loop(const t& c, const Deferred::t<message_read>& d);

// What the read loop does after a message was handled.
void next(const t& c, query_outcome o) {
    // The next read starts here, after the message has been dealt with, so messages are handled
    // one at a time in order of arrival.
    if (o == query_outcome::Continue) {
        loop(c, read_message(c));
    } else {
        start_close(c, Protocol::Rpc_error::Connection_closed{});
    }
}

void apply_decision(const t& c, Protocol::Query_id::t id, const decision& d) {
    // The decision may come long after the response. If closing began meanwhile, the table has
    // been emptied, and a Replace would store a handler that start_close has already passed by.
    if (Ivar::is_full(c->close_started)) {
        return;
    }
    if (const auto* die = std::get_if<Die>(&d.v)) {
        fail(c, die->error);
    }
    // A decision that is neither Remove nor Replace leaves the entry in place, so the same handler
    // receives the next response with this id.
    if (std::holds_alternative<Remove>(d.v)) {
        plinth::Plinth_hashtbl::remove(c->open_queries, id);
    } else if (const auto* r = std::get_if<Replace>(&d.v)) {
        plinth::Plinth_hashtbl::set(c->open_queries, id, r->handler);
    }
    next(c, query_outcome::Continue);
}

void handle_response(const t& c, const Protocol::Response::t& r) {
    const response_handler* h = plinth::Plinth_hashtbl::find_ptr(c->open_queries, r.id);
    // An id without an entry ends the whole connection, not just one query. That includes a
    // response arriving after its handler decided Remove.
    if (h == nullptr) {
        fail(c, Protocol::Rpc_error::Unknown_query_id{r.id});
    }
    Deferred::t<decision> d = (*h)(r);
    // A decision already there is applied at once. Otherwise no further message is read until it
    // is determined, so a slow handler holds back the whole connection.
    if (std::optional<decision> now = Deferred::peek(d)) {
        apply_decision(c, r.id, *now);
        return;
    }
    Deferred::upon(d, [c, id = r.id](const decision& x) { apply_decision(c, id, x); });
}

void handle_message(const t& c, const Protocol::Message::t& m) {
    c->last_heard = Wall_clock::now();
    if (const auto* q = std::get_if<Protocol::Message::Query>(&m)) {
        // Captures the close_started ivar and not the connection. An answer that becomes ready
        // after closing began is dropped without an error.
        response_writer respond = [started = c->close_started](const Writer::t& w,
                                                               const Protocol::Response::t& r) {
            if (Ivar::is_empty(started)) {
                write_message(w, Protocol::Message::Response{r});
            }
        };
        next(c, c->handle_query(q->query, c->writer, respond, Ivar::read(c->close_started)));
    } else if (const auto* r = std::get_if<Protocol::Message::Response>(&m)) {
        handle_response(c, r->response);
    } else {
        next(c, query_outcome::Continue);
    }
}

// The nested optional keeps three results apart: an empty outer one means closing has begun, an
// empty inner one that the read gave no message, and a full one carries the message to handle.
void loop(const t& c, const Deferred::t<message_read>& d) {
    using step = std::optional<Protocol::Message::t>;
    // `choose` takes the last of the choices determined together: closing wins.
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
        handle_message(c, **s);
    });
}

void heartbeat(const t& c) {
    if (Ivar::is_full(c->close_started)) {
        return;
    }
    // A silence of exactly heartbeat_timeout is still accepted. The check runs once per
    // heartbeat_every, so a silent peer may be noticed up to about one period late.
    if (Wall_clock::now() - c->last_heard > heartbeat_timeout) {
        fail(c, Protocol::Rpc_error::Connection_closed{});
    }
    write_message(c->writer, Protocol::Message::Heartbeat{});
}

void start(const t& c) {
    c->last_heard = Wall_clock::now();
    Monitor::t loop_monitor = Monitor::create({.name = "RPC connection loop"});
    // Merging the two streams makes a failed write close the connection in the same way as an
    // error in the loop.
    std::vector<Nimbic_stream::t<std::exception_ptr>> errors{
        Monitor::errors(Writer::monitor(c->writer)), Monitor::errors(loop_monitor)};
    // The monitors' streams hold the handler: a weak reference lets the connection go.
    std::weak_ptr<record> weak = c;
    Nimbic_stream::iter_durably(Nimbic_stream::interleave(Nimbic_stream::of_list(errors)),
                                [weak](const std::exception_ptr& exn) {
                                    Protocol::Rpc_error::t e = Rpc_error::of_exn(exn);
                                    if (t c = weak.lock()) {
                                        start_close(c, e);
                                    }
                                    Rpc_error::raise(e);
                                });
    // The heartbeat and the loop must run inside loop_monitor: fail raises in the current monitor,
    // and the handler above listens to this one.
    Monitor::within(
        [c] {
            Clock::every(heartbeat_every, [c] { heartbeat(c); },
                         {.stop = Ivar::read(c->close_started)});
            loop(c, read_message(c));
        },
        {.monitor = loop_monitor});
}

}  // namespace

namespace detail {

Deferred::t<create_result> create(query_handler handle_query,
                                  std::optional<int64_t> max_frame_length, const Reader::t& r,
                                  const Writer::t& w) {
    using Hs = Handshake_error::T::t;
    t c = std::make_shared<record>(record{
        r, w,
        plinth::Plinth_hashtbl::Poly::create<Protocol::Query_id::t, response_handler>({.size = 10}),
        plinth::Plinth_hashtbl::Poly::create<Protocol::Query_id::t, Ivar::t<unit>>({.size = 10}),
        std::move(handle_query), Ivar::create<unit>(), Ivar::create<unit>(), 0, max_frame_length});
    // The header is sent before the peer's is read, so two ends that both use this function do not
    // wait for each other.
    Writer::write_wirepack(w, Header::bin_t.writer, Header::local());
    auto header = Reader::read_wirepack(
        r, Header::bin_t.reader,
        {.max_len = max_frame_length.value_or(Reader::default_max_wirepack_len)});
    return Deferred::map(header, [c](const Reader::Read_result::t<Header::t>& h) {
        // Eof is the starting answer and stands for any header read that is not Ok.
        plinth::Result::t<t, Hs> res = plinth::Result::Error(Hs(Handshake_error::T::Eof{}));
        if (const auto* ok = std::get_if<Reader::Read_result::Ok<Header::t>>(&h)) {
            std::optional<int64_t> v = Header::negotiate_version(Header::local(), ok->value);
            if (!v) {
                res = plinth::Result::Error(Hs(Handshake_error::T::Negotiation_failed{}));
            } else if (*v != 1) {
                res = plinth::Result::Error(
                    Hs(Handshake_error::T::Negotiated_unexpected_version{*v}));
            } else {
                start(c);
                res = plinth::Result::Ok(c);
            }
        }
        return Handshake_error::result_to_exn_result(res);
    });
}

}  // namespace detail

// Queries still open are answered with Connection_closed. A repeated call starts nothing new and
// waits for the same completion.
Deferred::t<unit> close(const t& c) {
    start_close(c, Protocol::Rpc_error::Connection_closed{});
    return close_finished(c);
}

Deferred::t<unit> close_finished(const t& c) {
    return Ivar::read(c->close_finished);
}

// True as soon as closing begins, while the reader and writer may still be open.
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
    // The handler is stored before control returns to the scheduler, hence before the read loop
    // can handle the answer. Without a handler no entry is made, and a response with this id would
    // end the connection as unknown. An id still in use has its handler replaced.
    if (handler) {
        plinth::Plinth_hashtbl::set(c->open_queries, q.id, std::move(*handler));
    }
    return plinth::Result::Ok(unit{});
}

parenlib::Sexp::t sexp_of_t(const t& c) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    auto field = [](const char* name, parenlib::Sexp::t v) { return list({atom(name), v}); };
    auto unit_sexp = [](const unit&) { return parenlib::Conv::sexp_of_unit(); };
    auto ivar = [unit_sexp](const Ivar::t<unit>& i) { return Ivar::sexp_of_t(unit_sexp, i); };
    return list({field("reader", Reader::sexp_of_t(c->reader)),
                 field("writer", Writer::sexp_of_t(c->writer)),
                 field("open_queries", plinth::Plinth_hashtbl::sexp_of_t(
                                           parenlib::Conv::sexp_of_int,
                                           [](const response_handler&) { return atom("<opaque>"); },
                                           c->open_queries)),
                 field("open_streaming_responses",
                       plinth::Plinth_hashtbl::sexp_of_t(parenlib::Conv::sexp_of_int, ivar,
                                                         c->open_streaming_responses)),
                 field("handle_query", atom("<fun>")),
                 field("close_started", ivar(c->close_started)),
                 field("close_finished", ivar(c->close_finished))});
}

// An error from the handshake comes back as a value, while connecting may raise. Rethrowing the
// former inside the body lets try_with catch both, so the caller gets either failure as one
// create_result.
Deferred::t<create_result> client(const std::string& host, int64_t port) {
    auto body = [host, port] {
        return Deferred::bind(Tcp::connect(Tcp::to_host_and_port(host, port)),
                              [](const std::pair<Reader::t, Writer::t>& rw) {
                                  return Deferred::map(create(rw.first, rw.second, unit{}),
                                                       [](const create_result& res) -> t {
                                                           if (res.is_error()) {
                                                               std::rethrow_exception(
                                                                   res.error_value());
                                                           }
                                                           return res.ok_value();
                                                       });
                              });
    };
    return Deferred::map(Monitor::try_with(body), [](const Monitor::detail::outcome<t>& o) {
        return o.is_ok() ? create_result(plinth::Result::Ok(o.ok_value()))
                         : create_result(plinth::Result::Error(o.error_value()));
    });
}

}  // namespace nimbic::Rpc::Connection
