#pragma once

// TCP (and local-socket) clients and servers. A client connects with a time-out and gets a
// reader and a writer on the connected socket. A server accepts connections up to a limit,
// hands each to a handler with its own reader and writer, closes the connection when the
// handler is done, and applies a policy to handler failures. Accepting is `Accept`'s loop.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "concurrency/extra/tcp/tcp_accept.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"
#include "concurrency/unix/syscalls/socket.hpp"
#include "concurrency/unix/syscalls/unix_hosts.hpp"

namespace nimbic::Tcp {

using plinth::unit;
namespace Inet = Socket::Address::Inet;
namespace Unix = Socket::Address::Unix;
template <typename T>
using outcome = Monitor::detail::outcome<T>;

namespace Where_to_connect {
// `address` runs once per attempt, so a host name is resolved anew each time.
template <typename A>
struct t {
    Socket::Type::t<A> socket_type;
    std::function<Deferred::t<A>()> address;
};
}  // namespace Where_to_connect

// The host is a name or a numeric address.
Where_to_connect::t<Inet::t> to_host_and_port(std::string host, int64_t port);
Where_to_connect::t<Unix::t> to_file(std::string path);

namespace Where_to_listen {
// `listening_on` gives, from the address the listening socket has, what the server reports.
template <typename A, typename L>
struct t {
    Socket::Type::t<A> socket_type;
    A address;
    std::function<L(const A&)> listening_on;
};
template <typename A, typename L>
t<A, L> create(Socket::Type::t<A> socket_type, A address, std::function<L(const A&)> listening_on) {
    return {std::move(socket_type), std::move(address), std::move(listening_on)};
}
}  // namespace Where_to_listen

// All local interfaces; reports the port asked for.
Where_to_listen::t<Inet::t, int64_t> on_port(int64_t port);
// All local interfaces, a port the system chooses; reports that port.
const Where_to_listen::t<Inet::t, int64_t>& on_any_port();
Where_to_listen::t<Unix::t, std::string> on_file(std::string path);

struct connect_options {
    std::optional<Writer::buffer_age_limit> buffer_age_limit = std::nullopt;
    std::optional<Deferred::t<unit>> interrupt = std::nullopt;
    std::optional<int64_t> reader_buf_len = std::nullopt;
    // Seconds, counted from the moment the address is known.
    std::optional<plinth::Span::t> timeout = std::nullopt;
};

namespace detail {

// A new socket of the type, close-on-exec.
template <typename A>
Socket::t<A> create_socket(const Socket::Type::t<A>& type) {
    Socket::t<A> s = Socket::create(type);
    Fd::with_file_descr_exn(s.fd, [](Socket::File_descr d) {
        plinth::Plinth_unix::set_close_on_exec(d);
        return unit{};
    });
    return s;
}

// f's value; when f fails, the socket's close is started and the failure raised on.
template <typename A, typename F>
auto close_sock_on_error(const Socket::t<A>& s, F f) -> std::invoke_result_t<F&> {
    using T = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    return Deferred::map(Monitor::try_with(std::move(f), {.name = "Tcp.close_sock_on_error"}),
                         [s](const outcome<T>& r) -> T {
                             if (r.is_ok()) {
                                 return r.ok_value();
                             }
                             Deferred::dont_wait_for(Fd::close(s.fd));
                             std::rethrow_exception(r.error_value());
                         });
}

std::pair<Reader::t, Writer::t>
reader_writer_of_sock(const Fd::t& fd,
                      const std::optional<Writer::buffer_age_limit>& buffer_age_limit,
                      std::optional<int64_t> reader_buf_len);

// Fails with "connection attempt timeout" when the time-out ran out, else with "connection
// attempt aborted", each with the address text.
[[noreturn]] void fail_interrupted(const std::string& address, const Deferred::t<unit>& timeout);

template <typename A>
Deferred::t<Socket::t<A>> connect_sock(const Where_to_connect::t<A>& where,
                                       std::optional<Deferred::t<unit>> interrupt,
                                       std::optional<plinth::Span::t> timeout) {
    Socket::Type::t<A> type = where.socket_type;
    return Deferred::bind(where.address(), [type, interrupt, timeout](const A& address) {
        Deferred::t<unit> clock = Clock::after(timeout.value_or(10.0));
        Deferred::t<unit> stop =
            interrupt ? Deferred::any(std::vector<Deferred::t<unit>>{*interrupt, clock}) : clock;
        return Deferred::create<Socket::t<A>>([&](const Ivar::t<Socket::t<A>>& result) {
            Socket::t<A> s = create_socket(type);
            Deferred::upon(close_sock_on_error(s,
                                               [s, address, stop] {
                                                   return Socket::connect_interruptible(s, address,
                                                                                        stop);
                                               }),
                           [result, s, address, clock](const Socket::connect_result<A>& r) {
                               if (std::holds_alternative<Socket::Ok<Socket::t<A>>>(r)) {
                                   Ivar::fill(result, s);
                                   return;
                               }
                               Deferred::dont_wait_for(Fd::close(s.fd));
                               fail_interrupted(Socket::Address::to_string(address), clock);
                           });
        });
    });
}

// Logs a connection's failure that nobody is told of any more, after `what` ignored it.
void log_ignored_error(std::string_view what, const std::exception_ptr& e);

// The handler's outcome, or the writer's first error, whichever comes first (the writer's
// when both are there). The writer's errors that are not the outcome are logged.
template <typename F>
auto collect_errors(const Writer::t& w, F f) {
    using T = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    Monitor::t m = Writer::monitor(w);
    auto handler_won = std::make_shared<bool>(false);
    auto num_errors = std::make_shared<int64_t>(0);
    // Listening keeps the writer's background errors in its own monitor.
    Monitor::detail::stream_iter(Monitor::errors(m),
                                 [handler_won, num_errors](const std::exception_ptr& e) {
                                     if (++*num_errors > 1 || *handler_won) {
                                         log_ignored_error("Tcp.collect_errors", e);
                                     }
                                 });
    std::vector<Deferred::choice<outcome<T>>> cs;
    cs.push_back(
        Deferred::make_choice(Monitor::try_with(std::move(f), {.name = "Tcp.collect_errors"}),
                              [handler_won](const outcome<T>& r) {
                                  *handler_won = true;
                                  return r;
                              }));
    // The kernel's choice takes the last of the choices determined together.
    cs.push_back(Deferred::make_choice(Monitor::error(m), [](const std::exception_ptr& e) {
        return outcome<T>(plinth::Result::Error(e));
    }));
    return Deferred::choose(cs);
}

// The writer's close (forced after 30 seconds), then the reader's.
Deferred::t<unit> close_connection(const Reader::t& r, const Writer::t& w);

}  // namespace detail

// A connected socket; no interrupt, a 10-second time-out.
template <typename A>
Deferred::t<Socket::t<A>> connect_sock(const Where_to_connect::t<A>& where) {
    return detail::connect_sock(where, std::nullopt, std::nullopt);
}

// The caller closes the connection by closing the reader and the writer.
template <typename A>
Deferred::t<std::pair<Reader::t, Writer::t>> connect(const Where_to_connect::t<A>& where,
                                                     connect_options o = {}) {
    return Deferred::map(
        detail::connect_sock(where, o.interrupt, o.timeout), [o](const Socket::t<A>& s) {
            return detail::reader_writer_of_sock(s.fd, o.buffer_age_limit, o.reader_buf_len);
        });
}

// f's value, once the connection has been closed; what f raised, likewise.
template <typename A, typename F>
auto with_connection(const Where_to_connect::t<A>& where, F f, connect_options o = {}) {
    using T = typename Deferred::is_deferred<
        std::invoke_result_t<F&, const Reader::t&, const Writer::t&>>::value_type;
    return Deferred::bind(
        detail::connect_sock(where, o.interrupt, o.timeout),
        [o, f = std::move(f)](const Socket::t<A>& s) mutable {
            auto [r, w] = detail::reader_writer_of_sock(s.fd, o.buffer_age_limit, o.reader_buf_len);
            Deferred::t<outcome<T>> result =
                detail::collect_errors(w, [f = std::move(f), r, w]() mutable { return f(r, w); });
            Deferred::t<unit> done = Deferred::any_unit(std::vector<Deferred::t<unit>>{
                Deferred::ignore(result), Reader::close_finished(r), Writer::close_finished(w)});
            return Deferred::bind(done, [r, w, result](unit) {
                return Deferred::bind(detail::close_connection(r, w), [result](unit) {
                    return Deferred::map(result, [](const outcome<T>& x) -> T {
                        if (x.is_error()) {
                            std::rethrow_exception(x.error_value());
                        }
                        return x.ok_value();
                    });
                });
            });
        });
}

namespace Server {

template <typename A>
struct Raise {};
struct Ignore {};
template <typename A>
struct Call {
    std::function<void(const A&, const std::exception_ptr&)> f;
};
// What a failed handler (or a failed writer of a connection) does to the server: `Raise` closes
// the server and raises the failure into the context that created it.
template <typename A>
using on_handler_error = std::variant<Raise<A>, Ignore, Call<A>>;

template <typename A>
using handler = std::function<Deferred::t<unit>(const A&, const Reader::t&, const Writer::t&)>;

struct Open {
    Ivar::t<unit> interrupt;
};
struct Closing {
    Ivar::t<unit> closed;
};
using status = std::variant<Open, Closing>;

// The accept loop's record (the listening socket, the limit, the connections being handled
// and the outstanding accept) extended with what the server adds.
template <typename A, typename L>
struct record : Accept::record<A> {
    L listening_on;
    std::optional<Writer::buffer_age_limit> buffer_age_limit;
    Server::on_handler_error<A> on_handler_error;
    handler<A> handle_client;
    Server::status status;
};
template <typename A, typename L>
using t = std::shared_ptr<record<A, L>>;

namespace detail {
// A field the server has from the accept loop's record, as one of the server's.
template <typename A, typename L, typename V>
constexpr auto accept_field(std::string_view name, V Accept::record<A>::*member) {
    return parenlib::field<record<A, L>, V>(name, member);
}
}  // namespace detail
template <typename A, typename L>
constexpr auto describe(parenlib::tag<record<A, L>>) {
    using R = record<A, L>;
    using parenlib::field;
    return parenlib::record<R>(
        "tcp.Server.t", detail::accept_field<A, L>("socket", &Accept::record<A>::socket),
        field("listening_on", &R::listening_on), field("buffer_age_limit", &R::buffer_age_limit),
        field("on_handler_error", &R::on_handler_error), field("handle_client", &R::handle_client),
        detail::accept_field<A, L>("max_connections", &Accept::record<A>::max_connections),
        field("status", &R::status).mutable_(),
        detail::accept_field<A, L>("num_connections", &Accept::record<A>::num_connections)
            .mutable_(),
        detail::accept_field<A, L>("accept_is_pending", &Accept::record<A>::accept_is_pending)
            .mutable_());
}
template <typename A, typename L>
using Fields = parenlib::Fields<record<A, L>>;

template <typename A>
struct create_options {
    int64_t max_connections = 10'000;
    // Absent: room for a burst of `max_connections` clients (`Accept::backlog`).
    std::optional<int64_t> backlog = std::nullopt;
    std::optional<Writer::buffer_age_limit> buffer_age_limit = std::nullopt;
    Server::on_handler_error<A> on_handler_error = Raise<A>{};
    // The pause before accepting again after running out of descriptors.
    plinth::Span::t accept_retry_delay = plinth::Span::of_sec(0.5);
};

template <typename A, typename L>
const L& listening_on(const t<A, L>& s) {
    return s->listening_on;
}
template <typename A, typename L>
bool is_closed(const t<A, L>& s) {
    return !std::holds_alternative<Open>(s->status);
}
template <typename A, typename L>
Deferred::t<unit> close_finished(const t<A, L>& s) {
    return Fd::close_finished(s->socket.fd);
}
// Interrupts the outstanding accept and closes the listening descriptor; connections being
// handled run to their end. Every call waits for the same close.
template <typename A, typename L>
Deferred::t<unit> close(const t<A, L>& s) {
    if (const auto* c = std::get_if<Closing>(&s->status)) {
        return Ivar::read(c->closed);
    }
    Ivar::fill(std::get<Open>(s->status).interrupt, unit{});
    return Deferred::create<unit>([&](const Ivar::t<unit>& closed) {
        s->status = Closing{closed};
        Deferred::upon(Fd::close(s->socket.fd), [closed](unit) { Ivar::fill(closed, unit{}); });
    });
}

namespace detail {

[[noreturn]] void negative_max_connections(int64_t max_connections);

template <typename A, typename L>
void handle_client(const t<A, L>& s, const Socket::t<A>& client, const A& address) {
    auto [r, w] = Tcp::detail::reader_writer_of_sock(client.fd, s->buffer_age_limit, std::nullopt);
    Deferred::t<outcome<unit>> result = Tcp::detail::collect_errors(
        w, [s, address, r, w] { return s->handle_client(address, r, w); });
    Deferred::upon(result, [s, address, r, w](const outcome<unit>& o) {
        Deferred::upon(Tcp::detail::close_connection(r, w), [s, address, o](unit) {
            if (o.is_ok()) {
                return;
            }
            const std::exception_ptr& e = o.error_value();
            try {
                if (std::holds_alternative<Raise<A>>(s->on_handler_error)) {
                    std::rethrow_exception(e);
                }
                if (const auto* c = std::get_if<Call<A>>(&s->on_handler_error)) {
                    c->f(address, e);
                }
            } catch (...) {
                Deferred::dont_wait_for(Server::close(s));
                throw;
            }
        });
    });
}

}  // namespace detail

// Listening once determined; accepting starts at once. Fails at once, creating nothing, with
// "Tcp.Server.creater got negative [max_connections]" for a limit of 0 or less.
template <typename A, typename L>
Deferred::t<t<A, L>> create(const Where_to_listen::t<A, L>& where, handler<A> handle_client,
                            create_options<A> o = {}) {
    if (o.max_connections <= 0) {
        detail::negative_max_connections(o.max_connections);
    }
    Socket::t<A> socket = Tcp::detail::create_socket(where.socket_type);
    A address = where.address;
    int64_t backlog = o.backlog.value_or(Accept::backlog(o.max_connections));
    Deferred::t<Socket::t<A>> listening =
        Tcp::detail::close_sock_on_error(socket, [socket, address, backlog] {
            Socket::setopt(socket, Socket::Opt::reuseaddr, true);
            return Deferred::map(Socket::bind(socket, address), [backlog](const Socket::t<A>& b) {
                return Socket::listen(b, {.backlog = backlog});
            });
        });
    return Deferred::map(listening, [where, handle_client = std::move(handle_client),
                                     o](const Socket::t<A>& s) {
        const Ivar::t<unit> interrupt = Ivar::create<unit>();
        t<A, L> server =
            std::make_shared<record<A, L>>(record<A, L>{{.socket = s,
                                                         .stop = Ivar::read(interrupt),
                                                         .max_connections = o.max_connections,
                                                         .retry_delay = o.accept_retry_delay,
                                                         .on_accepted = nullptr},
                                                        where.listening_on(Socket::getsockname(s)),
                                                        o.buffer_age_limit,
                                                        o.on_handler_error,
                                                        handle_client,
                                                        Open{interrupt}});
        server->on_accepted = [server](const Socket::t<A>& client, const A& address) {
            detail::handle_client(server, client, address);
        };
        Accept::maybe_accept<A>(server);
        return server;
    });
}

parenlib::Sexp::t sexp_of_status(const status& s);
parenlib::Sexp::t sexp_of_on_handler_error_case(std::size_t index);
parenlib::Sexp::t sexp_of_buffer_age_limit(const std::optional<Writer::buffer_age_limit>& b);

// The nine fields; the address and `listening_on` through the caller's converters.
template <typename A, typename L, typename SA, typename SL>
parenlib::Sexp::t sexp_of_t(SA&&, SL&& sexp_of_listening_on, const t<A, L>& s) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    auto field = [](const char* name, parenlib::Sexp::t v) { return list({atom(name), v}); };
    return list(
        {field("socket", Socket::sexp_of_t(s->socket)),
         field("listening_on", sexp_of_listening_on(s->listening_on)),
         field("buffer_age_limit", sexp_of_buffer_age_limit(s->buffer_age_limit)),
         field("on_handler_error", sexp_of_on_handler_error_case(s->on_handler_error.index())),
         field("handle_client", atom("<fun>")),
         field("max_connections", parenlib::Conv::sexp_of_int(s->max_connections)),
         field("status", sexp_of_status(s->status)),
         field("num_connections", parenlib::Conv::sexp_of_int(s->num_connections)),
         field("accept_is_pending", parenlib::Conv::sexp_of_bool(s->accept_is_pending))});
}

// Fails with "invariant failed", the broken condition and the server.
template <typename A, typename L>
void invariant(const t<A, L>& s) {
    auto check = [](bool ok, int line) {
        if (!ok) {
            throw parenlib::Assert_failure("tcp", line, 0);
        }
    };
    try {
        check(s->max_connections > 0, __LINE__);
        check(s->num_connections >= 0, __LINE__);
        check(s->num_connections <= s->max_connections, __LINE__);
    } catch (...) {
        auto underscore = [](const auto&) { return parenlib::Sexp::atom("_"); };
        Sexp_failure::raise_current("invariant failed", sexp_of_t(underscore, underscore, s));
    }
}

}  // namespace Server

}  // namespace nimbic::Tcp
