/*
 * Each server is a shared record: a bound socket, a table of connected clients and a pipe of
 * results. `create` binds the socket, but the accept loop starts with the first `listen`. An
 * accepted socket then goes through authorisation, an id, a transport, a table entry and a
 * `Connect` result, and only after that reaches a read loop that puts messages in the pipe one at
 * a time. The server ends an admitted client through the `kill` function in its table entry, which
 * reports the disconnection, removes the entry and stops the read loop.
 */
#pragma once

// A message server over TCP whose message types are fixed by its description: it admits
// clients after asking an authorisation function, numbers them, and reports connections,
// disconnections, refusals and received messages in one pipe, whose pushback bounds how far
// each client is read ahead. `Simple` speaks framed binary messages both ways.
//
// A description `D` has the types `Client_message` and `Server_message` (with S-expression
// converters) and `Transport`: `using t`, and static `create(reader, writer)` (deferred
// connection), `close(c)` (deferred), `read(c, max_len)` (deferred `Reader::Read_result::t`,
// refusing a message above `max_len` bytes),
// `write(c, m)` and `flushed_time(c)` (deferred time). An instance owns its exceptions and its
// client-id counter: build it once and keep it.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/containers/hashable.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/net/unix_inet_addr.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/extra/tcp/tcp_accept.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp_connection.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"
#include "concurrency/kernel/pipes/pipe_map.hpp"
#include "concurrency/unix/io/nimbic_print.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/reader_wirepack.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/syscalls/socket.hpp"

namespace nimbic::Typed_tcp {

using plinth::unit;
using Inet_addr = plinth::Plinth_unix::Inet_addr::t;

namespace Auth {
struct Allow {};
struct Deny {
    std::optional<std::string> reason;
};
using t = std::variant<Allow, Deny>;
}  // namespace Auth

namespace detail {
// The failures of an instance's clients; each carries the instance's identity. Callers meet
// them only inside `Drop` and `Disconnect`.
namespace Exceptions {
// Each exception passes itself to its base as the first argument, then the types of its payload.
// `__VA_OPT__` drops the comma when there is no payload: `Eof_from_client` derives from
// `exn<Eof_from_client>`, and `Missing_client_id` from `exn<Missing_client_id, int64_t>`. The
// inherited constructors take the instance's id and then the payload.
#define TYPED_TCP_EXN(Name, ...)                                                                   \
    class Name                                                                                     \
        : public Versioned_typed_tcp::detail::Instance::exn<Name __VA_OPT__(, ) __VA_ARGS__> {     \
    public:                                                                                        \
        using exn::exn;                                                                            \
        std::string generic_text() const override { return "Typed_tcp.Make(Arg)." #Name; }         \
    };
TYPED_TCP_EXN(Exception_while_reading, std::exception_ptr)
TYPED_TCP_EXN(Eof_from_client)
TYPED_TCP_EXN(Pipe_closed)
TYPED_TCP_EXN(Connection_closed, std::exception_ptr)
TYPED_TCP_EXN(Exception_in_writer, std::exception_ptr)
TYPED_TCP_EXN(Missing_client_id, int64_t)
TYPED_TCP_EXN(Exception_while_writing, std::exception_ptr)
TYPED_TCP_EXN(Closed_by_server)
#undef TYPED_TCP_EXN
}  // namespace Exceptions

// Registers the printed forms of `Exceptions`, once per instance.
void register_exceptions();

// The transport of `Simple`: framed binary messages over the socket's reader and writer.
template <typename Client_message, typename Server_message>
struct Simple_transport;
}  // namespace detail

template <typename D>
class Make {
    using Transport = typename D::Transport;

public:
    using Client_message = typename D::Client_message;
    using Server_message = typename D::Server_message;

    // An admitted client's id, from 0, never reused; ordered, hashed and written as its
    // integer.
    struct client_id {
        int64_t value = 0;
        auto operator<=>(const client_id&) const = default;
        friend parenlib::Sexp::t sexp_of_t(const client_id& c) {
            return parenlib::Conv::sexp_of_int(c.value);
        }
        friend client_id t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<client_id>) {
            return client_id{parenlib::Conv::int_of_sexp(s)};
        }
        friend void hash_fold(plinth::Hash::state& s, const client_id& c) {
            plinth::Hash::hash_fold(s, c.value);
        }
    };

private:
    // What the id groups below are made from.
    struct client_id_key {
        using t = client_id;
        static int compare(const t& a, const t& b) {
            return plinth::Int::description::compare(a.value, b.value);
        }
        static int64_t hash(const t& c) { return plinth::Int::hash(c.value); }
        static parenlib::Sexp::t sexp_of_t(const t& c) {
            return parenlib::Conv::sexp_of_int(c.value);
        }
        static t t_of_sexp(const parenlib::Sexp::t& s) { return t{parenlib::Conv::int_of_sexp(s)}; }
    };

public:
    // The ids: `t`, the integer's comparison group (`ge` ... `between`, the comparator, `Map`,
    // `Set`) and the hash tables, sets, queues and heaps keyed by ids.
    struct Client_id : plinth::Comparable::Make<client_id_key>,
                       plinth::Hashable::Make<client_id_key> {
        using t = client_id;
        using Comparable = plinth::Comparable::Make<client_id_key>;
        using Hashable = plinth::Hashable::Make<client_id_key>;
        using Comparable::compare;
        using Hashable::hash;
        static parenlib::Sexp::t sexp_of_t(const t& c) { return client_id_key::sexp_of_t(c); }
        static t t_of_sexp(const parenlib::Sexp::t& s) { return client_id_key::t_of_sexp(s); }
    };

    struct Connect {
        client_id id;
        bool operator==(const Connect&) const = default;
    };
    // Carries the reason as an S-expression and not as an exception, so a result can be compared
    // and written out as plain data.
    struct Disconnect {
        client_id id;
        parenlib::Sexp::t reason;
        bool operator==(const Disconnect&) const = default;
    };
    // Has no id, because a connection is numbered only after authorisation allows it.
    struct Denied_access {
        std::string text;
        bool operator==(const Denied_access&) const = default;
    };
    struct Data {
        client_id id;
        Client_message message;
        bool operator==(const Data&) const = default;
    };
    // What `listen` reports; the converters take a constructor name also in lower case.
    struct Server_read_result {
        using t = std::variant<Connect, Disconnect, Denied_access, Data>;
        static parenlib::Sexp::t sexp_of_t(const t& r) { return parenlib::derived_sexp_of(r); }
        static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::derived_of_sexp<t>(s); }
    };
    // A friend of `Make` so that argument-dependent lookup finds it: the tag names the variant,
    // the variant names `Connect` and the others, and those are members of `Make`. A new result
    // type needs a case here as well as a place in the variant.
    friend constexpr auto describe(parenlib::tag<typename Server_read_result::t>) {
        using parenlib::case_;
        return parenlib::variant<typename Server_read_result::t>(
            "typed_tcp.Make.Server_read_result.t", case_<Connect>("Connect", &Connect::id),
            case_<Disconnect>("Disconnect", &Disconnect::id,
                              parenlib::arg<Versioned_typed_tcp::Conv::sexp>(&Disconnect::reason)),
            case_<Denied_access>("Denied_access", &Denied_access::text),
            case_<Data>("Data", &Data::id, &Data::message));
    }

    // The time comes from the transport's `flushed_time`, so `Sent` says that the message was
    // flushed, not that the client has read it.
    struct Sent {
        plinth::Time::t time = 0;
    };
    struct Drop {
        std::exception_ptr exn;
    };
    using send_result = std::variant<Sent, Drop>;
    struct Client_not_found {};
    struct Flushed {
        Deferred::t<plinth::Time::t> time;
    };
    using flushed_result = std::variant<Client_not_found, Flushed>;

    Make();

    // A table entry. Copies of it share the closing state, because `kill` holds shared pointers to
    // that state, so killing through a copy works like killing through the table.
    struct client {
        std::function<void(const std::exception_ptr&)> kill;
        typename Transport::t connection;
        Inet_addr addr;
        int64_t port = 0;
    };
    struct record {
        Make* instance;
        bool verbose = false;
        bool log_disconnects = true;
        // Holds a client from `register_client` until its kill function runs; being in this table
        // is what `has_client_id` and `send` mean by a known client.
        typename Client_id::Table::template t<client> clients =
            Client_id::Table::template create<client>();
        Pipe::Reader::t<typename Server_read_result::t> results_reader;
        Pipe::Writer::t<typename Server_read_result::t> results_writer;
        // Set by the first `listen` of either kind and never cleared, so one record starts at most
        // one accept loop.
        bool listener_started = false;
        Socket::t<Socket::Address::Inet::t> socket;
        std::function<Deferred::t<Auth::t>(const Inet_addr&, int64_t)> auth;
        std::optional<Writer::buffer_age_limit> buffer_age_limit;
        int64_t max_clients = 0;
        int64_t max_message_len = 0;
    };
    using t = std::shared_ptr<record>;

    struct create_options {
        // Absent: room for a burst of `max_clients` clients (`Tcp::Accept::backlog`).
        std::optional<int64_t> backlog = std::nullopt;
        bool verbose = false;
        bool log_disconnects = true;
        std::optional<Writer::buffer_age_limit> buffer_age_limit = std::nullopt;
        // Connections held at once, refused ones included; more wait in the listen queue.
        int64_t max_clients = 500;
        // A client's message above this many bytes closes its connection.
        int64_t max_message_len = 1024 * 1024;
    };

    // Bound and listening once determined (or the bind's failure); accepts from `listen` on.
    // The instance must outlive its servers.
    Deferred::t<plinth::Result::t<t, std::exception_ptr>>
    create(int64_t port, std::function<Deferred::t<Auth::t>(const Inet_addr&, int64_t)> auth,
           create_options o = {});

    // `listen` and `listen_ignore_errors` draw on the same pipe, so use one of them, with one
    // consumer: a result taken by one is gone for the other.
    static Pipe::Reader::t<typename Server_read_result::t> listen(const t& s);
    static Pipe::Reader::t<std::pair<client_id, Client_message>> listen_ignore_errors(const t& s);
    static void close(const t& s, client_id id);
    static flushed_result flushed_time(const t& s, client_id id);
    static bool has_client_id(const t& s, client_id id);
    static Deferred::t<send_result> send(const t& s, client_id id, const Server_message& m);
    static void send_ignore_errors(const t& s, client_id id, const Server_message& m);

    // A client whose write fails is closed; the others still get the message.
    static void send_to_all(const t& s, const Server_message& m);
    static std::optional<std::pair<Inet_addr, int64_t>> client_addr_port(const t& s, client_id id);

private:
    // The write's failure, after closing the client with it; null when written.
    static std::exception_ptr write_or_kill(const t& s, const client& c, const Server_message& m);
    static void start(const t& s);
    static void handle(const t& s, const Socket::t<Socket::Address::Inet::t>& sock,
                       const Socket::Address::Inet::t& address);

    // `then` of what `f` gives; when `f` fails, `fd` is closed and the failure goes to the
    // current monitor.
    template <typename F, typename Then>
    static void guarded(const Fd::t& fd, F f, Then then);

    // Runs `d` in the background, dropping its failure.
    template <typename T>
    static void ignore(const Deferred::t<T>& d);
    static void register_client(const t& s, client_id id, const typename Transport::t& connection,
                                const Writer::t& w, const Inet_addr& addr, int64_t port);

    using read_outcome =
        std::optional<Monitor::detail::outcome<Reader::Read_result::t<Client_message>>>;

    static void read_loop(const t& s, client_id id, const typename Transport::t& connection,
                          const Ivar::t<unit>& closed,
                          const std::function<void(const std::exception_ptr&)>& kill);

    Versioned_typed_tcp::detail::Instance::id owner_;
    // Counted per instance, not per server: if two servers share an instance and the first admits
    // client 0, the next client of the second gets 1. An id therefore names one client across all
    // the servers of its instance.
    int64_t next_id_ = 0;
};

namespace detail {
template <typename Client_message_, typename Server_message_>
struct Simple_description {
    using Client_message = Client_message_;
    using Server_message = Server_message_;
    using Transport = Simple_transport<Client_message_, Server_message_>;
};
}  // namespace detail
// Framed binary messages both ways.
template <typename Client_message, typename Server_message>
using Simple = Make<detail::Simple_description<Client_message, Server_message>>;

// ---- implementation ----

template <typename Client_message, typename Server_message>
struct detail::Simple_transport {
    using t = std::pair<Reader::t, Writer::t>;
    static Deferred::t<t> create(const Reader::t& r, const Writer::t& w) {
        return Deferred::return_(t{r, w});
    }
    static Deferred::t<unit> close(const t& c) { return Writer::close(c.second); }
    static Deferred::t<Reader::Read_result::t<Client_message>> read(const t& c, int64_t max_len) {
        return Reader::read_wirepack(c.first, wirepack::Binable::S<Client_message>::bin_reader_t,
                                     {.max_len = max_len});
    }
    static void write(const t& c, const Server_message& m) {
        Writer::write_wirepack(c.second, wirepack::Binable::S<Server_message>::bin_writer_t, m);
    }
    static Deferred::t<plinth::Time::t> flushed_time(const t& c) {
        return Writer::flushed_time(c.second);
    }
};

template <typename D>
Make<D>::Make() : owner_(Versioned_typed_tcp::detail::Instance::new_id()) {
    // Done in the constructor so that the printed forms exist before a server of this instance can
    // turn a failure into a `Disconnect` reason.
    detail::register_exceptions();
}

template <typename D>
auto Make<D>::create(int64_t port,
                     std::function<Deferred::t<Auth::t>(const Inet_addr&, int64_t)> auth,
                     create_options o) -> Deferred::t<plinth::Result::t<t, std::exception_ptr>> {
    // Bad limits throw straight away, before a socket exists, unlike a failed bind, which comes
    // back in the result. With `max_clients` 0, for example, the caller gets the exception and no
    // deferred.
    if (o.max_clients < 1 || o.max_message_len < 1) {
        throw parenlib::Invalid_argument("typed_tcp: max_clients and max_message_len must be "
                                         "positive");
    }
    auto s = Socket::create(Socket::Type::tcp());
    auto r = std::make_shared<record>();
    r->instance = this;
    r->verbose = o.verbose;
    r->log_disconnects = o.log_disconnects;
    std::tie(r->results_reader, r->results_writer) = Pipe::create<typename Server_read_result::t>();
    r->socket = s;
    r->auth = std::move(auth);
    r->buffer_age_limit = o.buffer_age_limit;
    r->max_clients = o.max_clients;
    r->max_message_len = o.max_message_len;
    using R = plinth::Result::t<t, std::exception_ptr>;
    return Deferred::bind(
        Monitor::try_with(
            [s, port] { return Socket::bind(s, Socket::Address::Inet::create_bind_any(port)); }),
        [r, o](const Monitor::detail::outcome<Socket::t<Socket::Address::Inet::t>>& b) {
            // After a failed bind the descriptor is closed first and the error is delivered only
            // once that close is done, so the caller does not receive the failure while the socket
            // is still open.
            if (b.is_error()) {
                const std::exception_ptr e = Monitor::extract_exn(b.error_value());
                return Deferred::map(Fd::close(Socket::fd(r->socket)),
                                     [e](unit) -> R { return plinth::Result::Error(e); });
            }
            // From here the system queues incoming connections, though none is accepted until
            // `start` runs. The caller's backlog is used when given, otherwise one derived from
            // `max_clients`, which is 500 by default.
            Socket::listen(r->socket,
                           {.backlog = o.backlog.value_or(Tcp::Accept::backlog(o.max_clients))});
            return Deferred::return_<R>(plinth::Result::Ok(t(r)));
        });
}

template <typename D>
auto Make<D>::listen(const t& s) -> Pipe::Reader::t<typename Server_read_result::t> {
    start(s);
    return s->results_reader;
}

template <typename D>
auto Make<D>::listen_ignore_errors(const t& s)
    -> Pipe::Reader::t<std::pair<client_id, Client_message>> {
    start(s);
    // Keeps the messages and drops `Connect`, `Disconnect` and `Denied_access`, so a consumer of
    // this pipe is not told when a client goes.
    return Pipe::filter_map(s->results_reader,
                            [](const typename Server_read_result::t& r)
                                -> std::optional<std::pair<client_id, Client_message>> {
                                if (const auto* d = std::get_if<Data>(&r)) {
                                    return std::pair{d->id, d->message};
                                }
                                return std::nullopt;
                            });
}

template <typename D>
void Make<D>::close(const t& s, client_id id) {
    // A copy: closing removes the client, and with it the record's function.
    if (const std::optional<client> c = plinth::Plinth_hashtbl::find(s->clients, id)) {
        // `Closed_by_server` becomes the reason in the client's `Disconnect`. An id that is no
        // longer in the table is passed over, so a second close does nothing.
        c->kill(std::make_exception_ptr(detail::Exceptions::Closed_by_server(s->instance->owner_)));
    }
}

template <typename D>
auto Make<D>::flushed_time(const t& s, client_id id) -> flushed_result {
    const std::optional<client> c = plinth::Plinth_hashtbl::find(s->clients, id);
    if (!c) {
        return Client_not_found{};
    }
    return Flushed{Transport::flushed_time(c->connection)};
}

template <typename D>
bool Make<D>::has_client_id(const t& s, client_id id) {
    return plinth::Plinth_hashtbl::mem(s->clients, id);
}

// An unknown id, a write that throws a standard exception and a flush that fails all come back as
// `Drop`; in the last two cases the client is also closed. A successful send is determined only
// after the flush, so a caller that waits for each send is held to the pace of the connection.
template <typename D>
auto Make<D>::send(const t& s, client_id id, const Server_message& m) -> Deferred::t<send_result> {
    const std::optional<client> found = plinth::Plinth_hashtbl::find(s->clients, id);
    if (!found) {
        return Deferred::return_<send_result>(Drop{std::make_exception_ptr(
            detail::Exceptions::Missing_client_id(s->instance->owner_, id.value))});
    }
    const client& c = *found;
    if (std::exception_ptr e = write_or_kill(s, c, m)) {
        return Deferred::return_<send_result>(Drop{e});
    }
    // Copied out because `found` dies when `send` returns, while the callback runs after the
    // flush, when the client may already have left the table.
    auto kill = c.kill;
    const auto owner = s->instance->owner_;
    auto connection = c.connection;
    return Deferred::map(
        Monitor::try_with([connection] { return Transport::flushed_time(connection); }),
        [kill, owner](const Monitor::detail::outcome<plinth::Time::t>& o) -> send_result {
            if (o.is_error()) {
                const std::exception_ptr e = Monitor::extract_exn(o.error_value());
                // If the client was closed in the meantime, this call only logs the reason. The
                // caller still gets the bare `e`, without the wrapper.
                kill(
                    std::make_exception_ptr(detail::Exceptions::Exception_while_writing(owner, e)));
                return Drop{e};
            }
            return Sent{o.ok_value()};
        });
}

// An unknown id is passed over. Nothing waits for the flush, so a later failure of the writer
// closes the client through the monitor handler set up in `register_client`.
template <typename D>
void Make<D>::send_ignore_errors(const t& s, client_id id, const Server_message& m) {
    if (const std::optional<client> c = plinth::Plinth_hashtbl::find(s->clients, id)) {
        Transport::write(c->connection, m);
    }
}

template <typename D>
void Make<D>::send_to_all(const t& s, const Server_message& m) {
    // A copy: a failed write removes its client from the table.
    for (const client& c : plinth::Plinth_hashtbl::data(s->clients)) {
        (void)write_or_kill(s, c, m);
    }
}

template <typename D>
auto Make<D>::client_addr_port(const t& s, client_id id)
    -> std::optional<std::pair<Inet_addr, int64_t>> {
    const std::optional<client> c = plinth::Plinth_hashtbl::find(s->clients, id);
    if (!c) {
        return std::nullopt;
    }
    return std::pair{c->addr, c->port};
}

template <typename D>
std::exception_ptr Make<D>::write_or_kill(const t& s, const client& c, const Server_message& m) {
    // Catches what `write` throws at once; failures that come later are seen by the flush in
    // `send` or by the writer's monitor. On a throw the client is killed before the error is
    // returned, so the caller must not expect to find it in the table afterwards.
    try {
        Transport::write(c.connection, m);
        return nullptr;
    } catch (const std::exception&) {
        const std::exception_ptr e = std::current_exception();
        c.kill(std::make_exception_ptr(
            detail::Exceptions::Exception_while_writing(s->instance->owner_, e)));
        return e;
    }
}

template <typename D>
void Make<D>::start(const t& s) {
    // The flag is set before accepting begins, so a second `listen` cannot start another loop on
    // the same socket. The handler's copy of `s` keeps the record alive for as long as the accept
    // loop holds the handler.
    if (!s->listener_started) {
        s->listener_started = true;
        Tcp::Accept::maybe_accept(Tcp::Accept::create<Socket::Address::Inet::t>(
            s->socket, Deferred::never<unit>(), s->max_clients, plinth::Span::of_sec(0.5),
            [s](const auto& sock, const auto& address) { handle(s, sock, address); }));
    }
}

template <typename D>
void Make<D>::handle(const t& s, const Socket::t<Socket::Address::Inet::t>& sock,
                     const Socket::Address::Inet::t& address) {
    // The closures below take copies of the address and port, because authorisation may finish
    // after `handle` has returned.
    const Inet_addr& addr = Socket::Address::Inet::addr(address);
    const int64_t port = Socket::Address::Inet::port(address);
    const std::string addr_text = plinth::Plinth_unix::Inet_addr::to_string(addr);
    if (s->verbose) {
        Nimbic_print::eprintf("accepted connection from %s:%d\n", addr_text, port);
    }
    const Fd::t fd = Socket::fd(sock);
    // A failing authorisation or transport closes the descriptor; its failure goes on to
    // the monitor.
    guarded(
        fd, [s, addr, port] { return s->auth(addr, port); },
        [s, fd, addr, port, addr_text](const Auth::t& d) {
            // A refusal is reported as text such as `denied access to HOST reason full`, or
            // `denied access to HOST no reason given` when it comes without a reason.
            if (const auto* deny = std::get_if<Auth::Deny>(&d)) {
                const std::string text =
                    parenlib::format("denied access to %s%s", addr_text,
                                     deny->reason ? parenlib::format(" reason %s", *deny->reason)
                                                  : std::string(" no reason given"));
                if (s->verbose) {
                    Nimbic_print::eprintf("%s\n", text);
                }
                // Takes a `unit` so that it can be called directly or given to `upon`. With the
                // pipe open, the descriptor closes only after the pipe has accepted the report, so
                // a consumer that falls behind also keeps refused connections open.
                auto then_close = [fd](unit) { ignore(Fd::close(fd)); };
                if (Pipe::is_closed(s->results_writer)) {
                    then_close(unit{});
                } else {
                    Deferred::upon(Pipe::write(s->results_writer, Denied_access{text}), then_close);
                }
                return;
            }
            if (s->verbose) {
                Nimbic_print::eprintf("access allowed\n");
            }
            // The id is taken before the transport exists, so a connection whose transport fails
            // uses up a number: after clients 0 and 1, a failed third takes 2 and the next gets 3.
            // Ids rise but may have gaps.
            const client_id id{s->instance->next_id_++};
            Writer::create_options wo;
            if (s->buffer_age_limit) {
                wo.buffer_age_limit = *s->buffer_age_limit;
            }
            const Writer::t w = Writer::create(fd, wo);
            const Reader::t r = Reader::create(fd);
            // A second guard, since the outer one watches only the authorisation: without it a
            // failed transport would leave the descriptor open.
            guarded(
                fd, [r, w] { return Transport::create(r, w); },
                [s, id, w, addr, port](const typename Transport::t& connection) {
                    register_client(s, id, connection, w, addr, port);
                });
        });
}

template <typename D>
template <typename F, typename Then>
void Make<D>::guarded(const Fd::t& fd, F f, Then then) {
    using T = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    // Taken before `f` starts, so a failure goes to the monitor in force when `guarded` was
    // called, whichever context runs the callback.
    const Monitor::t parent = Monitor::current();
    Deferred::upon(Monitor::try_with(std::move(f)),
                   [fd, parent, then](const Monitor::detail::outcome<T>& o) {
                       if (o.is_error()) {
                           // Starts closing the descriptor, then passes the failure on. `then` is
                           // skipped, so no client is registered for this connection.
                           ignore(Fd::close(fd));
                           Monitor::send_exn(parent, o.error_value());
                           return;
                       }
                       then(o.ok_value());
                   });
}

template <typename D>
template <typename T>
void Make<D>::ignore(const Deferred::t<T>& d) {
    Deferred::upon(d, [](const T&) {});
}

template <typename D>
void Make<D>::register_client(const t& s, client_id id, const typename Transport::t& connection,
                              const Writer::t& w, const Inet_addr& addr, int64_t port) {
    // `closed` stops the read loop, `done` marks that closing has begun, and `reason` holds its
    // cause. The closures share them because the table entry, the writer's monitor and the read
    // loop may each ask for the close.
    const Ivar::t<unit> closed = Ivar::create<unit>();
    auto reason = std::make_shared<std::exception_ptr>();
    auto done = std::make_shared<bool>(false);
    // Weak because the record's table stores this function: a strong pointer would make the record
    // own itself for as long as the client stays in the table. If the record is gone, the
    // connection is still closed but nothing is reported.
    std::weak_ptr<record> weak = s;
    std::function<void(const std::exception_ptr&)> kill = [weak, id, connection, closed, reason,
                                                           done](const std::exception_ptr& why) {
        *reason = why;
        if (*done) {
            return;
        }
        *done = true;
        // `done` is already set, so if this close makes the writer fail, that error reaches
        // `first_kill`, which only logs it.
        Versioned_typed_tcp::detail::ignore_errors(
            [connection] { return Transport::close(connection); });
        t alive = weak.lock();
        if (alive && !Pipe::is_closed(alive->results_writer)) {
            // Closing cannot wait for the consumer, so the report ignores pushback and may go
            // beyond the pipe's bound.
            Pipe::write_without_pushback(alive->results_writer,
                                         Disconnect{id, parenlib::Conv::sexp_of_exn(*reason)});
        }
        if (alive) {
            plinth::Plinth_hashtbl::remove(alive->clients, id);
        }
        // Ends the read loop even while a read is pending. An ivar may be filled only once, which
        // `done` guarantees here.
        Ivar::fill(closed, unit{});
        if (alive && alive->log_disconnects) {
            Nimbic_print::eprintf(
                "%s\n",
                plinth::Exn::to_string(std::make_exception_ptr(
                    detail::Exceptions::Connection_closed(alive->instance->owner_, *reason))));
        }
    };
    // Only the first reason counts; the others are logged.
    auto first_kill = [kill, done](const std::exception_ptr& why) {
        // If `close` comes first and the writer then fails, the one `Disconnect` says
        // `Closed_by_server` and the writer's error goes to the log.
        if (*done) {
            Tcp::detail::log_ignored_error("typed_tcp", why);
            return;
        }
        kill(why);
    };
    const auto owner = s->instance->owner_;
    // A writer can fail after `write` has returned, for example when a buffered message cannot be
    // sent; this turns such a failure into a close of the client.
    Monitor::detail::stream_iter(
        Monitor::errors(Writer::monitor(w)), [first_kill, owner](const std::exception_ptr& e) {
            first_kill(std::make_exception_ptr(detail::Exceptions::Exception_in_writer(owner, e)));
        });
    // Entered in the table before `Connect` is reported, so a consumer that reacts to `Connect` by
    // calling `send` finds the client.
    plinth::Plinth_hashtbl::set(s->clients, id, client{first_kill, connection, addr, port});
    // Checked after the entry is made, so `first_kill` closes the connection and takes the entry
    // out again; with the pipe closed no `Disconnect` is written.
    if (Pipe::is_closed(s->results_writer)) {
        first_kill(std::make_exception_ptr(detail::Exceptions::Pipe_closed(owner)));
        return;
    }
    // Reading starts only when the pipe has accepted `Connect`, so a client's messages come after
    // its `Connect`, and a full pipe holds back new clients too.
    Deferred::upon(Pipe::write(s->results_writer, Connect{id}),
                   [s, id, connection, closed, first_kill](unit) {
                       read_loop(s, id, connection, closed, first_kill);
                   });
}

// One pass reads one message, hands it to the pipe and starts the next pass. The loop ends when a
// close is signalled, or when the pass itself calls `kill` with the cause.
template <typename D>
void Make<D>::read_loop(const t& s, client_id id, const typename Transport::t& connection,
                        const Ivar::t<unit>& closed,
                        const std::function<void(const std::exception_ptr&)>& kill) {
    // The closed signal is listed last: `choose` takes the last of the choices ready
    // together, so a close wins over a read that completes with it.
    std::vector<Deferred::choice<read_outcome>> cs;
    // `try_with` turns a failed read into an outcome, so the same callback handles messages, the
    // end of the stream and errors.
    cs.push_back(Deferred::make_choice(
        Monitor::try_with([connection, max_len = s->max_message_len] {
            return Transport::read(connection, max_len);
        }),
        [](const Monitor::detail::outcome<Reader::Read_result::t<Client_message>>& o) {
            return read_outcome(o);
        }));
    cs.push_back(Deferred::make_choice(Ivar::read(closed), [](unit) { return read_outcome(); }));
    const auto owner = s->instance->owner_;
    Deferred::upon(
        Deferred::choose(cs), [s, id, connection, closed, kill, owner](const read_outcome& o) {
            // The second test catches a close that happens after the read was chosen but before
            // this callback runs. The message is then dropped, so this callback writes no `Data`
            // after the client's `Disconnect`.
            if (!o || Ivar::is_full(closed)) {
                return;
            }
            if (o->is_error()) {
                kill(std::make_exception_ptr(detail::Exceptions::Exception_while_reading(
                    owner, Monitor::extract_exn(o->error_value()))));
                return;
            }
            // Any result other than `Ok` counts as the end of the client's stream.
            const auto* ok = std::get_if<Reader::Read_result::Ok<Client_message>>(&o->ok_value());
            if (ok == nullptr) {
                kill(std::make_exception_ptr(detail::Exceptions::Eof_from_client(owner)));
                return;
            }
            // Checked for each message, since the consumer may have closed the pipe while the read
            // was pending.
            if (Pipe::is_closed(s->results_writer)) {
                kill(std::make_exception_ptr(detail::Exceptions::Pipe_closed(owner)));
                return;
            }
            // The next read waits for the pipe's pushback, so a client has at most one `Data`
            // write pending. With three clients and a consumer that has stopped, at most three
            // such writes wait, and further messages are not read from the connections until there
            // is room.
            Deferred::upon(Pipe::write(s->results_writer, Data{id, ok->value}),
                           [s, id, connection, closed, kill](unit) {
                               read_loop(s, id, connection, closed, kill);
                           });
        });
}

}  // namespace nimbic::Typed_tcp
