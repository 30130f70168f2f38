#pragma once

// An RPC endpoint over one reader and one writer. Both sides are equal: each answers the
// peer's queries with its own implementations and routes the peer's responses to its own
// callers by query id. After the handshake (headers exchanged, version 1 agreed) a heartbeat
// goes out every 10 seconds and a peer silent for more than 30 seconds is dropped. A peer gets
// a time limit for its header, and is not read while this side's writer holds more than a
// bound of unsent bytes, so one that never takes its answers cannot pile them up.
//
// Closing, whatever starts it, answers every open query once with the closing error
// (`Connection_closed` for a clean close) and empties the table; responses computed after
// closing began are dropped.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "concurrency/extra/rpc/rpc_handlers.hpp"
#include "concurrency/extra/rpc/rpc_handshake_error.hpp"
#include "concurrency/extra/rpc/rpc_implementation.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/writer.hpp"

namespace nimbic::Rpc::Connection {

struct record {
    Reader::t reader;
    Writer::t writer;
    // Shared, so that a handler running holds itself while it closes the connection.
    plinth::Plinth_hashtbl::t<Protocol::Query_id::t, std::shared_ptr<response_handler>>
        open_queries;
    plinth::Plinth_hashtbl::t<Protocol::Query_id::t, Ivar::t<unit>> open_streaming_responses;
    query_handler handle_query;
    Ivar::t<unit> close_started;
    Ivar::t<unit> close_finished;
    // Set by the handshake.
    plinth::Time::t last_heard = 0;
    std::optional<int64_t> max_frame_length;
    int64_t max_unflushed_bytes = 0;
};
using t = std::shared_ptr<record>;

inline constexpr plinth::Span::t heartbeat_every = 10.0;
inline constexpr plinth::Span::t heartbeat_timeout = 30.0;
inline constexpr plinth::Span::t default_handshake_timeout = 30.0;
inline constexpr int64_t default_max_unflushed_bytes = int64_t{16} << 20;

using create_result = plinth::Result::t<t, std::exception_ptr>;

template <typename S>
struct create_options {
    // Absent: `Implementations::null`.
    std::optional<Implementations::t<S>> implementations = std::nullopt;
    // Absent: the reader's default.
    std::optional<int64_t> max_frame_length = std::nullopt;
    // How long the peer's header may take.
    plinth::Span::t handshake_timeout = default_handshake_timeout;
    // Reading waits for the writer to flush while it holds more unsent bytes than this.
    int64_t max_unflushed_bytes = default_max_unflushed_bytes;
};

namespace detail {
struct limits {
    std::optional<int64_t> max_frame_length;
    plinth::Span::t handshake_timeout;
    int64_t max_unflushed_bytes;
};
// The handshake, then the heartbeat and the read loop.
Deferred::t<create_result> create(query_handler handle_query, const limits& l, const Reader::t& r,
                                  const Writer::t& w);
}  // namespace detail

// `Error` of `Handshake_error::Handshake_error` when the handshake fails (`Timeout` when the
// peer's header takes longer than the limit), or of the reader's failure when the header's frame
// is malformed; the reader and writer then stay open.
template <typename S>
Deferred::t<create_result> create(const Reader::t& r, const Writer::t& w, S connection_state,
                                  create_options<S> o = {}) {
    Implementations::t<S> impls =
        o.implementations ? *o.implementations : Implementations::null<S>();
    return detail::create(impls.query_handler()(connection_state),
                          {o.max_frame_length, o.handshake_timeout, o.max_unflushed_bytes}, r, w);
}

Deferred::t<unit> close(const t& c);
Deferred::t<unit> close_finished(const t& c);
bool is_closed(const t& c);
int64_t bytes_to_write(const t& c);

struct Closed {};
// Sends the query; the handler, when given, gets its responses.
plinth::Result::t<unit, Closed> dispatch(const t& c, const Protocol::Query::t& q,
                                         std::optional<response_handler> handler = std::nullopt);

// The reader, the writer, the tables (handlers as "<opaque>"), "<fun>" and the two ivars.
parenlib::Sexp::t sexp_of_t(const t& c);

// What to do when the handshake fails; `Call` gives the result in its place.
struct Raise {};
struct Ignore {};
template <typename R>
struct Call {
    std::function<R(const std::exception_ptr&)> f;
};

// dispatch_queries' value, once the connection has been closed (which, with implementations,
// waits for one side to close it). The connection is closed also when the body fails.
template <typename S, typename T>
Deferred::t<T> with_close(const Reader::t& r, const Writer::t& w, S connection_state,
                          std::function<Deferred::t<T>(const t&)> dispatch_queries,
                          std::variant<Raise, Call<Deferred::t<T>>> on_handshake_error,
                          std::optional<Implementations::t<S>> implementations = std::nullopt) {
    bool serving = implementations.has_value();
    return Deferred::bind(
        create(r, w, std::move(connection_state), {.implementations = std::move(implementations)}),
        [dispatch_queries, on_handshake_error, serving](const create_result& res) {
            if (res.is_error()) {
                if (const auto* call = std::get_if<Call<Deferred::t<T>>>(&on_handshake_error)) {
                    return call->f(res.error_value());
                }
                std::rethrow_exception(res.error_value());
            }
            t c = res.ok_value();
            return Monitor::protect(
                [c, dispatch_queries, serving] {
                    return Deferred::bind(dispatch_queries(c), [c, serving](const T& v) {
                        if (!serving) {
                            return Deferred::return_(v);
                        }
                        return Deferred::map(close_finished(c), [v](unit) { return v; });
                    });
                },
                [c] { return close(c); });
        });
}

template <typename S>
Deferred::t<unit> server_with_close(const Reader::t& r, const Writer::t& w,
                                    Implementations::t<S> implementations, S connection_state,
                                    std::variant<Raise, Ignore, Call<Deferred::t<unit>>> on_error) {
    std::variant<Raise, Call<Deferred::t<unit>>> choice = Raise{};
    if (std::holds_alternative<Ignore>(on_error)) {
        choice =
            Call<Deferred::t<unit>>{[](const std::exception_ptr&) { return Deferred::unit_(); }};
    } else if (const auto* call = std::get_if<Call<Deferred::t<unit>>>(&on_error)) {
        choice = *call;
    }
    return with_close<S, unit>(
        r, w, std::move(connection_state), [](const t&) { return Deferred::unit_(); }, choice,
        std::move(implementations));
}

// A frame that a server reads is at most this long.
inline constexpr int64_t default_serve_max_frame_length = int64_t{8} << 20;
// Below the size of the descriptor table, which keeps a reserve for the process's other
// descriptors, and at most the TCP server's own default.
int64_t default_max_connections();

template <typename A, typename S>
struct serve_options {
    // Absent: every client is accepted.
    std::function<bool(const A&)> auth = nullptr;
    std::variant<Raise, Ignore, Call<unit>> on_handshake_error = Ignore{};
    // Absent: `default_max_connections()`.
    std::optional<int64_t> max_connections = std::nullopt;
    int64_t max_frame_length = default_serve_max_frame_length;
    plinth::Span::t handshake_timeout = default_handshake_timeout;
    int64_t max_unflushed_bytes = default_max_unflushed_bytes;
};

// A TCP server that runs a connection per accepted client, at most `max_connections` at once,
// until the client's side closes.
template <typename A, typename L, typename S>
Deferred::t<Tcp::Server::t<A, L>>
serve(Implementations::t<S> implementations, std::function<S(const A&)> initial_connection_state,
      const Tcp::Where_to_listen::t<A, L>& where, serve_options<A, S> o = {}) {
    Tcp::Server::handler<A> handler = [implementations, initial_connection_state,
                                       o](const A& address, const Reader::t& r,
                                          const Writer::t& w) -> Deferred::t<unit> {
        if (o.auth && !o.auth(address)) {
            return Deferred::unit_();
        }
        create_options<S> limits{.implementations = implementations,
                                 .max_frame_length = o.max_frame_length,
                                 .handshake_timeout = o.handshake_timeout,
                                 .max_unflushed_bytes = o.max_unflushed_bytes};
        return Deferred::bind(create(r, w, initial_connection_state(address), std::move(limits)),
                              [r, o](const create_result& res) -> Deferred::t<unit> {
                                  if (res.is_ok()) {
                                      t c = res.ok_value();
                                      return Deferred::bind(Reader::close_finished(r),
                                                            [c](unit) { return close(c); });
                                  }
                                  if (std::holds_alternative<Raise>(o.on_handshake_error)) {
                                      std::rethrow_exception(res.error_value());
                                  }
                                  if (const auto* call =
                                          std::get_if<Call<unit>>(&o.on_handshake_error)) {
                                      call->f(res.error_value());
                                  }
                                  return Deferred::unit_();
                              });
    };
    return Tcp::Server::create(
        where, handler,
        {.max_connections = o.max_connections.value_or(default_max_connections()),
         .on_handler_error = Tcp::Server::Ignore{}});
}

// A connection to host:port serving nothing; what failed on the way as `Error`. A failed
// handshake closes the socket first.
Deferred::t<create_result> client(const std::string& host, int64_t port);

// f's value once the connection has been closed; a failure of the connect, the handshake, f or
// the close as `Error`. A connection whose f raised is left open.
template <typename T>
Deferred::t<plinth::Result::t<T, std::exception_ptr>>
with_client(const std::string& host, int64_t port, std::function<Deferred::t<T>(const t&)> f) {
    using R = plinth::Result::t<T, std::exception_ptr>;
    auto body = [host, port, f]() {
        return Deferred::bind(client(host, port), [f](const create_result& res) {
            if (res.is_error()) {
                return Deferred::return_(R(plinth::Result::Error(res.error_value())));
            }
            t c = res.ok_value();
            return Deferred::bind(f(c), [c](const T& v) {
                return Deferred::map(close(c), [v](unit) { return R(plinth::Result::Ok(v)); });
            });
        });
    };
    return Deferred::map(Monitor::try_with(body), [](const Monitor::detail::outcome<R>& o) {
        return o.is_ok() ? o.ok_value() : R(plinth::Result::Error(o.error_value()));
    });
}

}  // namespace nimbic::Rpc::Connection
