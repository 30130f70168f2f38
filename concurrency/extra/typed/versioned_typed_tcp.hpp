/*
 * Wraps each accepted or connected socket in a reader and a writer, runs the layer's negotiation
 * on them under a timeout and turns an agreement into a `Connection`. Incoming messages and
 * control events then go to one tail per server or client, which `listen` hands out as a stream. A
 * server accepts nobody before its first `listen`; it keeps its connections in a table by name and
 * by send version, so that a broadcast marshals per version. A client holds one connection state
 * and a queue that the outcome of an attempt sends or drops. Closing goes through actions that
 * take effect once, since several error paths share them.
 */
#pragma once

// Typed TCP connections whose two ends agree, per direction, on a protocol version: `Make`
// assembles, from a protocol description, a server that accepts named clients on a port and a
// client that connects to one server, queues messages while it is not connected and retries.
//
// A protocol description `Z` holds the data members `Send` and `Recv` (the `Datumable`s of the
// messages this side writes and reads) and the types `Remote_name` and `Local_name` (name
// modules: `using t`, `of_string`, `to_string`; remote names are ordered) and `Mode` (a mode
// module). An instance owns its exceptions: build it once and keep it.

#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/net/unix_inet_addr.hpp"
#include "base/sexp/core/format.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/extra/tcp/tcp_accept.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp_connection.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/core/nimbic_stream.hpp"
#include "concurrency/kernel/core/tail.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/syscalls/socket.hpp"

namespace nimbic::Versioned_typed_tcp {

namespace Send_to_all_result {
// Judged per agreed version, not per client: `Sent` when the message could be marshalled for each
// version in use, `Dropped` when it could for none, `Partial_success` when versions differ. A
// failed write to one client does not change it.
enum class t { Sent, Dropped, Partial_success };
}  // namespace Send_to_all_result

namespace detail {
// The spans of an instance.
struct Timing {
    // Bounds the whole negotiation on both sides. When it runs out the server just closes the
    // socket, while the client fails the attempt with "timeout".
    plinth::Span::t negotiate_timeout = plinth::Span::of_sec(10.0);
    plinth::Span::t accept_retry_delay = plinth::Span::of_sec(0.5);
    // Measured from the moment an attempt or a connection ends, not from its start, so a connect
    // that takes its full 10 s is followed by another 4 s of waiting.
    plinth::Span::t reconnect_delay = plinth::Span::of_sec(4.0);
    plinth::Span::t connect_timeout = plinth::Span::of_sec(10.0);
};
struct access;
}  // namespace detail

template <typename Z>
class Make {
    using Layer = detail::Connection_layer<Z>;
    using Connection = typename Layer::Connection;
    using read_result = typename Layer::read_result;

public:
    using Remote_name = typename Z::Remote_name;
    using Local_name = typename Z::Local_name;
    using Mode = typename Z::Mode;
    using name = typename Remote_name::t;
    using send_datum = typename Layer::send_datum;
    using recv_datum = typename Layer::recv_datum;
    using logger = typename Layer::logger;
    using clock = typename Layer::clock;

    explicit Make(Z z);
    // The description's message lists, as given.
    const decltype(Z::Send) Send;
    const decltype(Z::Recv) Recv;

private:
    // A server's connections, by name and by agreed send version.
    struct Connections {
        // Connections that agreed on the same send version and so can share one marshalled body. A
        // group stays in the map with its marshal function after its last member has left.
        struct group {
            std::list<Connection> members;
            Datumable::marshal_fun<send_datum> marshal;
        };
        // Both fields point into containers and stay valid while others are added or removed,
        // because map nodes and list elements do not move. Copying a `Connections` would leave the
        // copy pointing into the original.
        struct entry {
            group* g;
            typename std::list<Connection>::iterator element;
        };
        // Each name here has its one list element in some group; `add` and `remove` change both
        // sides together.
        std::map<name, entry> by_name;
        std::map<Version::t, group> by_send_version;

        bool mem(const name& n) const;
        std::optional<Connection> find(const name& n) const;
        void add(const name& n, const Connection& c);
        void remove(const name& n);
        template <typename A, typename F>
        A fold(A init, F f) const;
    };

public:
    class Server {
    public:
        struct record {
            Tail::t<Server_msg::t<name, recv_datum>> messages =
                Tail::create<Server_msg::t<name, recv_datum>>();
            logger log;
            bool is_listening = false;
            Socket::t<Socket::Address::Inet::t> socket;
            double almost_full_fraction = 0.05;
            // Slots left, between 0 and `max_clients`. A slot is held from accept until the
            // socket's close has finished, so it also counts clients that are still negotiating or
            // already being closed.
            int64_t free_connections = 0;
            int64_t max_clients = 500;
            int64_t max_message_len = 0;
            std::function<bool(const std::string&)> authorize_client;
            typename Local_name::t my_name;
            bool unique_remote_names = true;
            clock now;
            // Grows with each accept and is not lowered again; `admit` puts it into the name of a
            // client when names need not be unique.
            int64_t num_accepts = 0;

        private:
            friend Server;
            friend struct detail::access;
            // Shared with the `Make` that built it, so a server goes on working after that
            // instance is destroyed.
            std::shared_ptr<const Layer> layer;
            detail::Timing timing;
            Connections connections;
        };
        using t = std::shared_ptr<record>;

        struct create_options {
            logger log = nullptr;
            clock now = detail::cycle_start;
            bool unique_remote_names = true;
            // Gets the client's IP address as text, before a reader or writer exists for the
            // socket. The default admits everybody.
            std::function<bool(const std::string&)> authorize_client = [](const std::string&) {
                return true;
            };
            double almost_full_fraction = 0.05;
            int64_t max_clients = 500;
            // A message body above this many bytes closes the client's connection.
            int64_t max_message_len = 1024 * 1024;
        };

        // Determined once the socket is bound, with the bind's failure if it fails.
        static Deferred::t<plinth::Result::t<t, std::exception_ptr>>
        create(const Make& inst, int64_t port, typename Local_name::t my_name,
               create_options o = {});

        static int64_t port(const t& s);
        static void close(const t& s, const name& n);
        static Nimbic_stream::t<Server_msg::t<name, recv_datum>> listen(const t& s);

        static Nimbic_stream::t<recv_datum>
        listen_ignore_errors(const t& s, Deferred::t<unit> stop = Deferred::never<unit>());
        static Deferred::t<Send_result::t> send(const t& s, const name& n, const send_datum& m);
        static void send_ignore_errors(const t& s, const name& n, const send_datum& m);
        static Deferred::t<Send_to_all_result::t> send_to_all(const t& s, const send_datum& m);
        static void send_to_all_ignore_errors(const t& s, const send_datum& m);

        struct Flushed {
            std::vector<name> names;
        };
        struct Not_flushed {
            std::vector<name> names;
        };
        static Deferred::t<std::pair<Flushed, Not_flushed>> flushed(const t& s,
                                                                    Deferred::t<unit> cutoff);

        static void invariant(const t& s);

    private:
        // Marshals once per agreed version; a member whose write fails is killed and the
        // others still get the message.
        static Send_to_all_result::t send_to_all_(const t& s, const send_datum& m);
        static void control(const t& s, Server_msg::Control::t<name> c);

        // Takes a slot per accepted socket; it comes back once the socket's close finished.
        // The accept loop holds further clients while no slot is free.
        static void on_accepted(const t& s, int64_t threshold, const detail::Inet_socket& client,
                                const Socket::Address::Inet::t& address);

        using hello = typename Layer::hello;
        using server_control = Server_msg::Control::t<name>;

        static void handle_client(const t& s, const Socket::Address::Inet::t& address,
                                  const Socket::t<Socket::Address::Inet::t>& client);
        template <typename Die>
        static void admit(const t& s, const Reader::t& r, const Writer::t& w, const std::string& ip,
                          int64_t client_port, const typename Layer::Agreed& agreed,
                          const std::function<void()>& close,
                          const std::shared_ptr<std::function<void()>>& kill, const Die& die);
    };

    enum class State { Disconnected, Connecting, Connected };

    class Client {
        // What an attempt must close when it ends.
        struct Unconnected_socket {
            Socket::t<Socket::Address::Inet::t> socket;
        };
        struct Active_socket {
            Socket::t<Socket::Address::Inet::t> socket;
        };
        struct Writer_ {
            Writer::t writer;
        };
        // The final state of an attempt's holder. The callbacks of one attempt share the holder,
        // so reaching this state is what makes its close happen once and keeps an old attempt from
        // touching a newer one.
        struct Closed {};
        using holder = std::variant<Unconnected_socket, Active_socket, Writer_, Closed>;

        struct Disconnected {};
        struct Connecting {
            std::function<void()> abort;
        };
        struct Connected {
            Connection connection;
        };

    public:
        struct record {
            plinth::Plinth_unix::Inet_addr::t remote_ip =
                plinth::Plinth_unix::Inet_addr::bind_any();
            int64_t remote_port = 0;
            name expected_remote_name;
            bool check_remote_name = true;
            logger log;
            typename Local_name::t my_name;
            Tail::t<Client_msg::t<name, recv_datum>> messages =
                Tail::create<Client_msg::t<name, recv_datum>>();
            // Messages waiting for a connection, in the order sent, each with the cell that its
            // sender is waiting on. Whoever takes an element out must fill its cell.
            std::vector<std::pair<send_datum, Ivar::t<Send_result::t>>> queue;
            // True from `try_connect` until an attempt succeeds, including the waits between
            // failed attempts, when `con` is `Disconnected`. It keeps a second retry loop from
            // starting.
            bool trying_to_connect = false;
            // Replaced when a retry loop starts and filled when one of its attempts succeeds, so a
            // waiter stays undetermined through failed attempts.
            Ivar::t<unit> connect_complete = Ivar::create<unit>();
            // The gate an attempt waits for. It is replaced at each close by one that opens after
            // the reconnect delay.
            Ivar::t<unit> ok_to_connect = Ivar::create<unit>();
            clock now;
            std::optional<std::exception_ptr> last_connect_error;

        private:
            friend Client;
            std::shared_ptr<const Layer> layer;
            detail::Timing timing;
            std::variant<Disconnected, Connecting, Connected> con = Disconnected{};
        };
        using t = std::shared_ptr<record>;

        struct create_options {
            logger log = nullptr;
            clock now = detail::cycle_start;
            // When false, the client accepts whatever name the peer gives in its hello, and
            // reports the connection under that name.
            bool check_remote_name = true;
        };

        // The address is numeric; a host name is refused at once.
        static Deferred::t<t> create(const Make& inst, const std::string& address, int64_t port,
                                     name expected_remote_name, typename Local_name::t my_name,
                                     create_options o = {});

        // Determined once connected.
        static Deferred::t<unit> connect(const t& c);
        static void close_connection(const t& c);
        static Nimbic_stream::t<Client_msg::t<name, recv_datum>> listen(const t& c);

        static Nimbic_stream::t<recv_datum>
        listen_ignore_errors(const t& c, Deferred::t<unit> stop = Deferred::never<unit>());
        static Deferred::t<Send_result::t> send(const t& c, const send_datum& m);
        static void send_ignore_errors(const t& c, const send_datum& m);
        static State state(const t& c);
        static std::optional<std::exception_ptr> last_connect_error(const t& c);

    private:
        static void publish(const t& c, Client_msg::Control::t<name> m);
        static Deferred::t<Send_result::t> push(const t& c, const send_datum& m);
        static Deferred::t<Send_result::t> internal_send(const t& c, const send_datum& m);

        // Takes the queue first, so that every queued result is determined exactly once even
        // when a write raises.
        static void send_q(const t& c);
        static void drop_queue(const t& c);
        static void reset_ok_to_connect(const t& c);
        static void try_connect(const t& c);
        static void loop(const t& c);

        // Closes the attempt of `h` with `e`, once.
        static void close(const t& c, const std::shared_ptr<holder>& h,
                          const std::exception_ptr& e);

        using hello = typename Layer::hello;
        using negotiation = typename Layer::template negotiation<unit>;
        using failure = std::optional<std::exception_ptr>;

        // The result of `f`, a timeout as Failure "timeout", or f's failure raised again.
        template <typename F>
        static auto raise_after_timeout(plinth::Span::t span, F f);

        // One attempt: none on success, else its failure.
        static Deferred::t<failure> attempt(const t& c);
        static Deferred::t<unit> establish(const t& c, const std::shared_ptr<holder>& h,
                                           const Socket::t<Socket::Address::Inet::t>& sock);
    };

private:
    // Copied into a server or client at its creation, so a change here reaches only those created
    // later.
    detail::Timing timing_;
    std::shared_ptr<const Layer> layer_;
};

// ---- implementation ----

namespace detail {
// What tests read of a server: its connection table.
struct access {
    template <typename R>
    static const auto& connections(const std::shared_ptr<R>& s) {
        return s->connections;
    }
};

// Bodies above this many bytes are copied once for a whole broadcast.
inline constexpr int64_t shared_body_threshold = 65536;
// A once-only action.
inline std::function<void()> once(std::function<void()> f) {
    // The flag lives on the heap because a `std::function` gets copied: copies of the action share
    // it and so run `f` once between them. It is set before the call, so that a call made from
    // inside `f` does nothing.
    auto done = std::make_shared<bool>(false);
    return [done, f = std::move(f)] {
        if (!*done) {
            *done = true;
            f();
        }
    };
}
// Closes a writer in the background, forcing the close after 5 s.
inline void close_writer(const Writer::t& w) {
    detail::ignore_errors([w] { return Writer::close(w, {.force_close = Clock::after(5.0)}); });
}
}  // namespace detail

// Members are initialised in the order of their declaration, so `Send` and `Recv` are copied from
// `z` before the layer takes it by move. Declaring `layer_` above them would make them copy from a
// moved-from description.
template <typename Z>
Make<Z>::Make(Z z)
    : Send(z.Send), Recv(z.Recv),
      layer_(std::make_shared<const Layer>(std::move(z), detail::Instance::new_id())) {
    detail::Instance::register_exceptions();
}

template <typename Z>
bool Make<Z>::Connections::mem(const name& n) const {
    return by_name.contains(n);
}

// Returns a copy of the connection, not a reference, because the usual next step is `kill`, which
// erases the element from the table.
template <typename Z>
auto Make<Z>::Connections::find(const name& n) const -> std::optional<Connection> {
    auto it = by_name.find(n);
    if (it == by_name.end()) {
        return std::nullopt;
    }
    return *it->second.element;
}

// The caller must have checked with `mem` that the name is free: assigning over an existing name
// would leave the earlier element in its group with no entry to find it by. The first connection
// of a version supplies the marshal function for the group, so clients on versions 1, 1 and 2 make
// two groups and cost two marshals per broadcast.
template <typename Z>
void Make<Z>::Connections::add(const name& n, const Connection& c) {
    auto [it, fresh] = by_send_version.try_emplace(c.send_version);
    if (fresh) {
        it->second.marshal = c.marshal;
    }
    group& g = it->second;
    g.members.push_back(c);
    by_name.insert_or_assign(n, entry{&g, std::prev(g.members.end())});
}

// Does nothing for an unknown name. The list element goes first because its iterator is read from
// the entry that is erased next.
template <typename Z>
void Make<Z>::Connections::remove(const name& n) {
    auto it = by_name.find(n);
    if (it != by_name.end()) {
        it->second.g->members.erase(it->second.element);
        by_name.erase(it);
    }
}

// Visits connections in ascending order of name and moves the accumulator through `f`. `f` must
// not add or remove connections, since erasing the current entry would invalidate the loop's
// iterator.
template <typename Z>
template <typename A, typename F>
auto Make<Z>::Connections::fold(A init, F f) const -> A {
    for (const auto& [n, e] : by_name) {
        init = f(n, *e.element, std::move(init));
    }
    return init;
}

template <typename Z>
auto Make<Z>::Server::create(const Make& inst, int64_t port, typename Local_name::t my_name,
                             create_options o)
    -> Deferred::t<plinth::Result::t<t, std::exception_ptr>> {
    // Bad options raise here, directly to the caller and before a socket exists; only a failure of
    // the bind arrives through the deferred result.
    if (o.max_clients < 1 || o.max_clients > 10000) {
        throw parenlib::Invalid_argument("max_clients must be between 1 and 10,000");
    }
    if (o.max_message_len < 1) {
        throw parenlib::Invalid_argument("max_message_len must be positive");
    }
    auto s = Socket::create(Socket::Type::tcp());
    auto r = std::make_shared<record>();
    r->layer = inst.layer_;
    r->timing = inst.timing_;
    r->log = std::move(o.log);
    r->socket = s;
    r->almost_full_fraction = o.almost_full_fraction;
    r->free_connections = o.max_clients;
    r->max_clients = o.max_clients;
    r->max_message_len = o.max_message_len;
    r->authorize_client = std::move(o.authorize_client);
    r->my_name = std::move(my_name);
    r->unique_remote_names = o.unique_remote_names;
    r->now = std::move(o.now);
    return Deferred::map(
        Monitor::try_with(
            [s, port] { return Socket::bind(s, Socket::Address::Inet::create_bind_any(port)); }),
        [r](const Monitor::detail::outcome<Socket::t<Socket::Address::Inet::t>>& o)
            -> plinth::Result::t<t, std::exception_ptr> {
            // The record is never handed out in this case, so nobody else could close the socket.
            if (o.is_error()) {
                Fd::close(Socket::fd(r->socket));
                return plinth::Result::Error(Monitor::extract_exn(o.error_value()));
            }
            return plinth::Result::Ok(t(r));
        });
}

template <typename Z>
int64_t Make<Z>::Server::port(const t& s) {
    return Socket::Address::Inet::port(Socket::getsockname(s->socket));
}

template <typename Z>
void Make<Z>::Server::close(const t& s, const name& n) {
    if (std::optional<Connection> c = s->connections.find(n)) {
        c->kill();
    }
}

// The first call starts accepting and later calls only collect from the same tail. The flag
// matters because a second accept loop on the socket would count its clients apart from the first
// and break the limit on slots.
template <typename Z>
auto Make<Z>::Server::listen(const t& s) -> Nimbic_stream::t<Server_msg::t<name, recv_datum>> {
    if (!s->is_listening) {
        s->is_listening = true;
        // The backlog follows the client limit up to 1000: a limit of 500 gives 500, one of 5000
        // gives 1000.
        Socket::listen(s->socket, {.backlog = std::min<int64_t>(1000, s->max_clients)});
        // The number of free slots at which `Almost_full` starts. With the defaults, 500 * 0.05
        // gives 25; with 10 clients the product 0.5 is cut to 0 and raised to 1, so that the
        // warning still comes before the last slot is gone.
        const int64_t threshold = std::max<int64_t>(
            1, static_cast<int64_t>(static_cast<double>(s->max_clients) * s->almost_full_fraction));
        Tcp::Accept::maybe_accept(Tcp::Accept::create<Socket::Address::Inet::t>(
            s->socket, Deferred::never<unit>(), s->max_clients, s->timing.accept_retry_delay,
            [s, threshold](const detail::Inet_socket& client,
                           const Socket::Address::Inet::t& address) {
                on_accepted(s, threshold, client, address);
            }));
    }
    return Tail::collect(s->messages);
}

template <typename Z>
auto Make<Z>::Server::listen_ignore_errors(const t& s, Deferred::t<unit> stop)
    -> Nimbic_stream::t<recv_datum> {
    return detail::data_until<Server_msg::Data<name, recv_datum>>(listen(s), stop);
}

// A name without a connection yields `Dropped` at once; the server, unlike the client, queues
// nothing for absent peers.
template <typename Z>
auto Make<Z>::Server::send(const t& s, const name& n, const send_datum& m)
    -> Deferred::t<Send_result::t> {
    std::optional<Connection> c = s->connections.find(n);
    if (!c) {
        return Deferred::return_<Send_result::t>(Send_result::Dropped{});
    }
    return s->layer->send(s->log, n, s->now, *c, m);
}

// Writes without waiting for a result. An unknown name is passed over, and a write that raises
// costs the client its connection instead of reaching the caller.
template <typename Z>
void Make<Z>::Server::send_ignore_errors(const t& s, const name& n, const send_datum& m) {
    if (std::optional<Connection> c = s->connections.find(n)) {
        try {
            s->layer->send_now(s->log, n, s->now, *c, m);
        } catch (const std::exception&) {
            c->kill();
        }
    }
}

template <typename Z>
auto Make<Z>::Server::send_to_all_(const t& s, const send_datum& m) -> Send_to_all_result::t {
    using R = Send_to_all_result::t;
    // The logger may close members, the one it is told about or others, or drop the caller's
    // handle on the server: hold the server, walk a copy of each group, and skip a member that
    // has left the table by its turn.
    const t held = s;
    const Connections& table = held->connections;
    const plinth::Time::t stamp = held->now();
    std::optional<R> result;
    std::vector<Connection> failed;
    struct member {
        name remote_name;
        Writer::t writer;
    };
    std::vector<member> members;
    for (const auto& [version, g] : table.by_send_version) {
        // Empty groups remain after their clients have left. Marshalling for them would be wasted
        // work and would let a version nobody uses decide the outcome.
        if (g.members.empty()) {
            continue;
        }
        members.clear();
        for (const Connection& c : g.members) {
            members.push_back({c.remote_name, c.writer});
        }
        std::optional<plinth::Bigsubstring::t> body = g.marshal(m);
        const R outcome = body ? R::Sent : R::Dropped;
        if (body) {
            const detail::Message_header::t header{stamp, body->length};
            std::optional<plinth::Bigstring::t> shared;
            // One copy is made here and handed to each writer, so a 1 MB message to 100 clients of
            // one version takes one copy of the body instead of 100. Smaller bodies go through
            // `send_raw` for each client.
            if (body->length > detail::shared_body_threshold) {
                shared = plinth::Bigstring::create(body->length);
                std::memcpy(shared->data(), body->base.data() + body->pos,
                            static_cast<size_t>(body->length));
            }
            for (const member& c : members) {
                // The writer is compared as well as the name, because a client may have left and
                // another come in under the same name since the copy was taken. That newcomer is
                // not the member this step is for.
                auto in_table = table.by_name.find(c.remote_name);
                if (in_table == table.by_name.end() ||
                    in_table->second.element->writer != c.writer) {
                    continue;
                }
                try {
                    if (shared) {
                        // The header has to be written first, since the peer learns from it how
                        // long the body that follows is.
                        held->layer->wrap_write_wirepack(c.writer, "send", header);
                        Writer::schedule_bigstring(c.writer, *shared);
                    } else {
                        held->layer->send_raw(c.writer, header, *body);
                    }
                } catch (const std::exception&) {
                    // Killing waits until the loops are over. The copy kept here stays usable even
                    // if the entry has left the table by then.
                    failed.push_back(*in_table->second.element);
                    continue;
                }
                Layer::maybe_log(held->log, Log::Send<send_datum>{m}, c.remote_name, stamp);
            }
        }
        // Once two versions differ the result stays `Partial_success`, because `outcome` itself is
        // never that value. Versions giving Sent, Dropped, Sent lead to Sent, then
        // Partial_success, then Partial_success.
        result = !result || *result == outcome ? outcome : R::Partial_success;
    }
    for (const Connection& c : failed) {
        c.kill();
    }
    // With no connected client there is nothing that could be dropped, so the answer is `Sent`.
    return result.value_or(R::Sent);
}

template <typename Z>
auto Make<Z>::Server::send_to_all(const t& s, const send_datum& m)
    -> Deferred::t<Send_to_all_result::t> {
    const Send_to_all_result::t r = send_to_all_(s, m);
    // Taken after the broadcast has killed its failed members, which removes them from the table
    // at once, so those are not waited for. The rest are, including clients whose version could
    // not carry the message.
    std::vector<Deferred::t<unit>> flushes = s->connections.fold(
        std::vector<Deferred::t<unit>>{},
        [](const name&, const Connection& c, std::vector<Deferred::t<unit>> acc) {
            acc.push_back(Writer::flushed(c.writer));
            return acc;
        });
    return Deferred::map(Deferred::List::all_unit(std::move(flushes)), [r](unit) { return r; });
}

template <typename Z>
void Make<Z>::Server::send_to_all_ignore_errors(const t& s, const send_datum& m) {
    (void)send_to_all_(s, m);
}

// Races the flush of each connection against the one `cutoff` and sorts the names by which of them
// won. An empty table gives two empty lists.
template <typename Z>
auto Make<Z>::Server::flushed(const t& s, Deferred::t<unit> cutoff)
    -> Deferred::t<std::pair<Flushed, Not_flushed>> {
    using one = std::pair<bool, name>;
    std::vector<Deferred::t<one>> each = s->connections.fold(
        std::vector<Deferred::t<one>>{},
        [&cutoff](const name& n, const Connection& c, std::vector<Deferred::t<one>> acc) {
            std::vector<Deferred::choice<one>> cs;
            cs.push_back(Deferred::make_choice(Writer::flushed(c.writer), [n](unit) {
                return one{true, n};
            }));
            cs.push_back(Deferred::make_choice(cutoff, [n](unit) { return one{false, n}; }));
            acc.push_back(Deferred::choose(cs));
            return acc;
        });
    return Deferred::map(Deferred::List::all(std::move(each)), [](const std::vector<one>& all) {
        std::pair<Flushed, Not_flushed> out;
        // Walking backwards puts the names in reverse table order: for a, b and c where b is late,
        // the result is flushed c, a and not flushed b.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            (it->first ? out.first.names : out.second.names).push_back(it->second);
        }
        return out;
    });
}

// Raises when the slot count has left its range, which would mean that a slot was taken or given
// back once too often.
template <typename Z>
void Make<Z>::Server::invariant(const t& s) {
    if (!(s->free_connections >= 0) || !(s->free_connections <= s->max_clients)) {
        throw parenlib::Assert_failure("versioned_typed_tcp", __LINE__, 8);
    }
}

template <typename Z>
void Make<Z>::Server::control(const t& s, Server_msg::Control::t<name> c) {
    Tail::extend(s->messages, Server_msg::Control_<name>{std::move(c)});
}

template <typename Z>
void Make<Z>::Server::on_accepted(const t& s, int64_t threshold, const detail::Inet_socket& client,
                                  const Socket::Address::Inet::t& address) {
    ++s->num_accepts;
    --s->free_connections;
    // With 500 clients and a threshold of 25, the 475th taken slot leaves 25 and reports
    // `Almost_full` with 25, as does each further one with its own count, until the 500th leaves 0
    // and reports `Too_many_clients`. The client that took the last slot is still served.
    if (s->free_connections == 0) {
        control(s, Server_msg::Control::Too_many_clients{"zero free connections"});
    } else if (s->free_connections <= threshold) {
        control(s, Server_msg::Control::Almost_full{s->free_connections});
    }
    // Registered before the client is handled, so that the slot comes back however the handling
    // ends, be it a refusal, an error or a normal close.
    Deferred::upon(Fd::close_finished(Socket::fd(client)), [s](unit) { ++s->free_connections; });
    detail::ignore_errors([s, address, client] {
        handle_client(s, address, client);
        return Deferred::unit_();
    });
}

// Takes a socket from authorization to a finished negotiation and passes an agreed peer to
// `admit`. A refusal by address or mode is published as a control message; a timeout, an error, an
// early end of input or a lack of common versions closes the socket without one.
template <typename Z>
void Make<Z>::Server::handle_client(const t& s, const Socket::Address::Inet::t& address,
                                    const Socket::t<Socket::Address::Inet::t>& client) {
    const std::string ip =
        plinth::Plinth_unix::Inet_addr::to_string(Socket::Address::Inet::addr(address));
    const Fd::t fd = Socket::fd(client);
    if (!s->authorize_client(ip)) {
        control(s, Server_msg::Control::Unauthorized{ip});
        detail::ignore_errors([fd] { return Fd::close(fd); });
        return;
    }
    const Reader::t r = Reader::create(fd);
    const Writer::t w = Writer::create(fd);
    const std::function<void()> close = detail::once([w] { detail::close_writer(w); });
    // The action is held through a pointer so that it can be replaced. Until admission it just
    // closes the writer; `admit` then puts in one that also removes the name, and callbacks that
    // already hold the pointer pick up the new action.
    auto kill = std::make_shared<std::function<void()>>(close);
    // Hooked up before the negotiation, so that a write failure during the hello closes the
    // connection too.
    Monitor::detail::stream_iter(Monitor::errors(Writer::monitor(w)),
                                 [kill](const std::exception_ptr&) { (*kill)(); });
    const int64_t client_port = Socket::Address::Inet::port(address);
    // Runs on the peer's hello inside the negotiation. An empty result lets the peer through, and
    // a control message refuses it and comes back as `Auth_error`.
    std::function<std::optional<server_control>(const hello&)> check =
        [](const hello& h) -> std::optional<server_control> {
        if (Mode::equal(h.mode, Mode::current())) {
            return std::nullopt;
        }
        return server_control(
            Server_msg::Control::Wrong_mode<name>{Remote_name::of_string(h.name)});
    };
    auto layer = s->layer;
    const std::string my_name = Local_name::to_string(s->my_name);
    using negotiation = typename Layer::template negotiation<server_control>;
    Deferred::upon(
        detail::try_with_timeout(s->timing.negotiate_timeout,
                                 [layer, r, w, my_name, check] {
                                     return layer->template negotiate<server_control>(r, w, my_name,
                                                                                      check);
                                 }),
        [s, r, w, ip, client_port, close, kill](const detail::timed<negotiation>& outcome) {
            const auto* done = std::get_if<Monitor::detail::outcome<negotiation>>(&outcome);
            // A null pointer means that the timeout won; otherwise the negotiation itself raised.
            if (done == nullptr || done->is_error()) {
                close();
                return;
            }
            const negotiation& n = done->ok_value();
            // Publishes the reason before closing. It reads the kill action when it is called, so
            // it runs whichever one is in place at that time.
            auto die = [s, kill](server_control c) {
                control(s, std::move(c));
                (*kill)();
            };
            if (const auto* refused =
                    std::get_if<typename Layer::template Auth_error<server_control>>(&n)) {
                die(refused->value);
                return;
            }
            const auto* agreed = std::get_if<typename Layer::Agreed>(&n);
            if (agreed == nullptr) {
                close();
                return;
            }
            admit(s, r, w, ip, client_port, *agreed, close, kill, die);
        });
}

// Gives an agreed peer its name, enters it in the table and starts reading its messages. A name
// that cannot be built or is already taken refuses the newcomer and leaves the connections in the
// table alone.
template <typename Z>
template <typename Die>
void Make<Z>::Server::admit(const t& s, const Reader::t& r, const Writer::t& w,
                            const std::string& ip, int64_t client_port,
                            const typename Layer::Agreed& agreed,
                            const std::function<void()>& close,
                            const std::shared_ptr<std::function<void()>>& kill, const Die& die) {
    // Without unique names, the peer's name is extended by its address, port and the accept count,
    // joined by colons. Several clients that all call themselves "feed" thus get different table
    // keys.
    const std::string text = s->unique_remote_names
                                 ? agreed.peer.name
                                 : parenlib::format("%s:%s:%d:%s", agreed.peer.name, ip,
                                                    client_port, std::to_string(s->num_accepts));
    name remote;
    try {
        remote = Remote_name::of_string(text);
    } catch (const std::exception&) {
        die(Server_msg::Control::Protocol_error{
            parenlib::format("error constructing name: %s, error: %s", text,
                             plinth::Exn::to_string(std::current_exception()))});
        return;
    }
    // This check has to come before the kill action is replaced. With the new action in place,
    // refusing a duplicate would remove the entry of the connection that holds the name.
    if (s->connections.mem(remote)) {
        die(Server_msg::Control::Duplicate<name>{remote});
        return;
    }
    // The table keeps the connection and the connection keeps this action, so a strong pointer to
    // the server would form a cycle and the server would never be freed.
    std::weak_ptr<record> weak = s;
    *kill = detail::once([close, weak, remote] {
        close();
        if (t alive = weak.lock()) {
            alive->connections.remove(remote);
        }
    });
    const Connection c{
        w, r, agreed.marshal, agreed.unmarshal, agreed.send_version, remote, [kill] { (*kill)(); }};
    // Published before the reading starts, so that a listener sees `Connect` ahead of the client's
    // data and of its `Disconnect`.
    control(s, Server_msg::Control::Connect<name>{remote});
    s->connections.add(remote, c);
    // One report per connection, for its first failure.
    auto reported = std::make_shared<bool>(false);
    // These callbacks only publish. Taking the client out of the table is the work of the kill
    // action.
    s->layer->handle_incoming(
        s->log, remote, ip, c,
        {.on_error =
             [s, reported](const name& n, const std::exception_ptr& e) {
                 if (*reported) {
                     Tcp::detail::log_ignored_error("versioned_typed_tcp server", e);
                     return;
                 }
                 *reported = true;
                 control(s,
                         Server_msg::Control::Disconnect<name>{n, parenlib::Conv::sexp_of_exn(e)});
             },
         .on_parse_error =
             [s](const name& n, const std::string& text) {
                 control(s, Server_msg::Control::Parse_error<name>{n, text});
             },
         .on_data =
             [s](const read_result& rr) {
                 Tail::extend(s->messages, Server_msg::Data<name, recv_datum>{rr});
             }},
        s->max_message_len);
}

template <typename Z>
auto Make<Z>::Client::create(const Make& inst, const std::string& address, int64_t port,
                             name expected_remote_name, typename Local_name::t my_name,
                             create_options o) -> Deferred::t<t> {
    auto r = std::make_shared<record>();
    r->layer = inst.layer_;
    r->timing = inst.timing_;
    r->remote_ip = plinth::Plinth_unix::Inet_addr::of_string(address);
    r->remote_port = port;
    r->expected_remote_name = std::move(expected_remote_name);
    r->check_remote_name = o.check_remote_name;
    r->log = std::move(o.log);
    r->my_name = std::move(my_name);
    r->now = std::move(o.now);
    // Opens the gate right away, so that the first attempt does not wait for the reconnect delay.
    // Nothing connects until `connect` or `send` is called.
    Ivar::fill(r->ok_to_connect, unit{});
    return Deferred::return_(t(r));
}

// The cell is read after `try_connect`, which may have replaced it; read earlier, it could be the
// filled cell of a previous connection. If a retry loop is already running, the caller joins its
// wait.
template <typename Z>
auto Make<Z>::Client::connect(const t& c) -> Deferred::t<unit> {
    if (std::holds_alternative<Disconnected>(c->con)) {
        try_connect(c);
    }
    return Ivar::read(c->connect_complete);
}

// Ends the current attempt or connection but does not stop the client. An aborted attempt counts
// as failed, so its loop tries again after the delay; a killed connection stays down until the
// next `send` or `connect`. Between attempts this does nothing.
template <typename Z>
void Make<Z>::Client::close_connection(const t& c) {
    if (const auto* attempt = std::get_if<Connecting>(&c->con)) {
        attempt->abort();
    } else if (const auto* connected = std::get_if<Connected>(&c->con)) {
        connected->connection.kill();
    }
}

template <typename Z>
auto Make<Z>::Client::listen(const t& c) -> Nimbic_stream::t<Client_msg::t<name, recv_datum>> {
    return Tail::collect(c->messages);
}

template <typename Z>
auto Make<Z>::Client::listen_ignore_errors(const t& c, Deferred::t<unit> stop)
    -> Nimbic_stream::t<recv_datum> {
    return detail::data_until<Client_msg::Data<name, recv_datum>>(listen(c), stop);
}

// While the client is not connected, the message is queued and shares the fate of the next attempt
// to finish. If an attempt failed at 0 s and the message comes at 1 s, it waits for the gate at 4
// s and then for that attempt's outcome.
template <typename Z>
auto Make<Z>::Client::send(const t& c, const send_datum& m) -> Deferred::t<Send_result::t> {
    if (std::holds_alternative<Disconnected>(c->con)) {
        Deferred::t<Send_result::t> d = push(c, m);
        try_connect(c);
        return d;
    }
    if (std::holds_alternative<Connecting>(c->con)) {
        return push(c, m);
    }
    if (c->queue.empty()) {
        return internal_send(c, m);
    }
    // The connection can be up before the retry loop has emptied the queue. Appending and then
    // sending the whole queue keeps the order: with m1 and m2 waiting, m3 goes out third.
    Deferred::t<Send_result::t> d = push(c, m);
    send_q(c);
    return d;
}

template <typename Z>
void Make<Z>::Client::send_ignore_errors(const t& c, const send_datum& m) {
    (void)send(c, m);
}

template <typename Z>
auto Make<Z>::Client::state(const t& c) -> State {
    return std::holds_alternative<Disconnected>(c->con) ? State::Disconnected
           : std::holds_alternative<Connecting>(c->con) ? State::Connecting
                                                        : State::Connected;
}

template <typename Z>
auto Make<Z>::Client::last_connect_error(const t& c) -> std::optional<std::exception_ptr> {
    return c->last_connect_error;
}

template <typename Z>
void Make<Z>::Client::publish(const t& c, Client_msg::Control::t<name> m) {
    Tail::extend(c->messages, Client_msg::Control_<name>{std::move(m)});
}

template <typename Z>
auto Make<Z>::Client::push(const t& c, const send_datum& m) -> Deferred::t<Send_result::t> {
    Ivar::t<Send_result::t> cell = Ivar::create<Send_result::t>();
    c->queue.emplace_back(m, cell);
    return Ivar::read(cell);
}

// The connection may have gone since the message was queued, in which case the answer is `Dropped`
// rather than an error.
template <typename Z>
auto Make<Z>::Client::internal_send(const t& c, const send_datum& m)
    -> Deferred::t<Send_result::t> {
    if (const auto* connected = std::get_if<Connected>(&c->con)) {
        return c->layer->send(c->log, c->expected_remote_name, c->now, connected->connection, m);
    }
    return Deferred::return_<Send_result::t>(Send_result::Dropped{});
}

template <typename Z>
void Make<Z>::Client::send_q(const t& c) {
    auto queue = std::move(c->queue);
    c->queue.clear();
    std::exception_ptr failure;
    // After the first write that raises, the rest are not tried. For m1, m2 and m3 with m2
    // raising, m1 gets its own result and m2 and m3 get `Dropped`.
    for (auto& [m, cell] : queue) {
        if (failure) {
            Ivar::fill(cell, Send_result::Dropped{});
            continue;
        }
        try {
            Deferred::upon(internal_send(c, m),
                           [cell](const Send_result::t& r) { Ivar::fill(cell, r); });
        } catch (const std::exception&) {
            failure = std::current_exception();
            Ivar::fill(cell, Send_result::Dropped{});
        }
    }
    // Raised only now, when no sender is left waiting on an unfilled cell.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Run after a failed attempt, so messages do not pile up while the server is away: a sender learns
// of the failure and can decide to send again.
template <typename Z>
void Make<Z>::Client::drop_queue(const t& c) {
    auto queue = std::move(c->queue);
    c->queue.clear();
    for (auto& [m, cell] : queue) {
        Ivar::fill(cell, Send_result::Dropped{});
    }
}

template <typename Z>
void Make<Z>::Client::reset_ok_to_connect(const t& c) {
    c->ok_to_connect = Ivar::create<unit>();
    // The timer fills the gate it was started for, not whichever one is current. If closes at 0 s
    // and 3 s each replace it, the first opens at 4 s for nobody new and the second at 7 s, so the
    // later close gets its full delay.
    Ivar::t<unit> gate = c->ok_to_connect;
    Deferred::upon(Clock::after(c->timing.reconnect_delay),
                   [gate](unit) { Ivar::fill(gate, unit{}); });
}

// Starts the retry loop unless one is running. Being connected here is a caller's mistake and
// raises, as a second connection would displace the first.
template <typename Z>
void Make<Z>::Client::try_connect(const t& c) {
    if (std::holds_alternative<Connected>(c->con)) {
        throw parenlib::Assert_failure("versioned_typed_tcp", __LINE__, 12);
    }
    if (c->trying_to_connect) {
        return;
    }
    c->trying_to_connect = true;
    c->connect_complete = Ivar::create<unit>();
    loop(c);
}

// Waits for the gate, makes an attempt and repeats until one succeeds. Each failure path of
// `attempt` has put in a new gate by the time it returns, which is why the next round waits
// instead of spinning.
template <typename Z>
void Make<Z>::Client::loop(const t& c) {
    Deferred::upon(Ivar::read(c->ok_to_connect), [c](unit) {
        Deferred::upon(attempt(c), [c](const std::optional<std::exception_ptr>& failed) {
            if (!failed) {
                c->last_connect_error.reset();
                // Cleared before the queue is sent, because `send_q` may raise and the client must
                // still be able to start a new loop after the connection is lost.
                c->trying_to_connect = false;
                Ivar::fill_if_empty(c->connect_complete, unit{});
                send_q(c);
                return;
            }
            c->last_connect_error = *failed;
            drop_queue(c);
            loop(c);
        });
    });
}

template <typename Z>
void Make<Z>::Client::close(const t& c, const std::shared_ptr<holder>& h,
                            const std::exception_ptr& e) {
    if (std::holds_alternative<Closed>(*h)) {
        Tcp::detail::log_ignored_error("versioned_typed_tcp client", e);
        return;
    }
    // Marked closed before anything else, so that an error raised by the steps below finds the
    // attempt finished and is only logged. The old state is kept to know what has to be closed.
    holder was = std::exchange(*h, Closed{});
    c->con = Disconnected{};
    reset_ok_to_connect(c);
    publish(c, Client_msg::Control::Disconnect<name>{c->expected_remote_name,
                                                     parenlib::Conv::sexp_of_exn(e)});
    // Once a writer exists it is closed in place of the bare descriptor, which gives pending
    // output some time to get out.
    if (const auto* w = std::get_if<Writer_>(&was)) {
        detail::close_writer(w->writer);
    } else {
        const Fd::t fd = std::holds_alternative<Unconnected_socket>(was)
                             ? Socket::fd(std::get<Unconnected_socket>(was).socket)
                             : Socket::fd(std::get<Active_socket>(was).socket);
        detail::ignore_errors([fd] { return Fd::close(fd); });
    }
}

template <typename Z>
template <typename F>
auto Make<Z>::Client::raise_after_timeout(plinth::Span::t span, F f) {
    using T = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    return Deferred::map(detail::try_with_timeout(span, std::move(f)),
                         [](const detail::timed<T>& o) -> T {
                             const auto* done = std::get_if<Monitor::detail::outcome<T>>(&o);
                             if (done == nullptr) {
                                 throw parenlib::Failure("timeout");
                             }
                             if (done->is_error()) {
                                 std::rethrow_exception(Monitor::extract_exn(done->error_value()));
                             }
                             return done->ok_value();
                         });
}

template <typename Z>
auto Make<Z>::Client::attempt(const t& c) -> Deferred::t<failure> {
    Socket::t<Socket::Address::Inet::t> sock;
    try {
        // A failure to create the socket happens before there is a holder, so `close` cannot
        // handle it. The state and the gate are reset here by hand, and no control message is
        // published.
        sock = Socket::create(Socket::Type::tcp());
    } catch (const std::exception&) {
        c->con = Disconnected{};
        reset_ok_to_connect(c);
        return Deferred::return_<failure>(std::current_exception());
    }
    auto h = std::make_shared<holder>(Unconnected_socket{sock});
    const detail::Instance::id owner = c->layer->owner();
    std::weak_ptr<record> weak = c;
    // The record stores this action, so it holds the record weakly to avoid a cycle. It carries
    // the attempt's own holder and therefore cannot close a later attempt.
    c->con = Connecting{[weak, h, owner] {
        if (t alive = weak.lock()) {
            close(alive, h, std::make_exception_ptr(detail::Instance::Client::Disconnected(owner)));
        }
    }};
    const auto address = Socket::Address::Inet::create(c->remote_ip, c->remote_port);
    publish(c, Client_msg::Control::Connecting{});
    return Deferred::bind(
        Monitor::try_with([c, sock, address] {
            return raise_after_timeout(c->timing.connect_timeout,
                                       [sock, address] { return Socket::connect(sock, address); });
        }),
        [c, h](const Monitor::detail::outcome<Socket::t<Socket::Address::Inet::t>>& o) {
            // Covers a timeout as well as a refused connect. If the attempt was aborted in the
            // meantime, `close` only logs the error, but the loop still gets the failure and tries
            // again.
            if (o.is_error()) {
                const std::exception_ptr e = Monitor::extract_exn(o.error_value());
                close(c, h, e);
                return Deferred::return_<failure>(e);
            }
            if (std::holds_alternative<Closed>(*h)) {
                // Closed while the connect was in progress.
                detail::ignore_errors([fd = Socket::fd(o.ok_value())] { return Fd::close(fd); });
                return Deferred::return_<failure>(std::make_exception_ptr(
                    detail::Instance::Client::Disconnected(c->layer->owner())));
            }
            *h = Active_socket{o.ok_value()};
            // Whatever `establish` raises, from the socket check to a wrong peer name, ends up
            // here as a value and closes the attempt before the loop sees the failure.
            return Deferred::map(
                Monitor::try_with([c, h, sock = o.ok_value()] { return establish(c, h, sock); }),
                [c, h](const Monitor::detail::outcome<unit>& r) -> failure {
                    if (r.is_error()) {
                        const std::exception_ptr e = Monitor::extract_exn(r.error_value());
                        close(c, h, e);
                        return e;
                    }
                    return std::nullopt;
                });
        });
}

// Turns a connected socket into the client's connection: sets up reader and writer, negotiates,
// checks the peer's name and starts reading. Failures are raised, and `attempt` does the closing.
template <typename Z>
auto Make<Z>::Client::establish(const t& c, const std::shared_ptr<holder>& h,
                                const Socket::t<Socket::Address::Inet::t>& sock)
    -> Deferred::t<unit> {
    // The connection is used only with the no-delay option on, so that small messages are not held
    // back to be sent together.
    if (!Socket::getopt(sock, Socket::Opt::nodelay)) {
        throw parenlib::Assert_failure("versioned_typed_tcp", __LINE__, 12);
    }
    const Fd::t fd = Socket::fd(sock);
    const Reader::t r = Reader::create(fd);
    // Stored in the holder straight after, so that from then on a close goes through the writer.
    const Writer::t w = Writer::create(fd);
    *h = Writer_{w};
    const detail::Instance::id owner = c->layer->owner();
    std::weak_ptr<record> weak = c;
    // Stays active for the life of the writer, so a write error closes the client both during the
    // negotiation and long after it. It holds the record weakly and so does not keep a discarded
    // client alive.
    Monitor::detail::stream_iter(
        Monitor::errors(Writer::monitor(w)), [weak, h, owner](const std::exception_ptr& e) {
            if (t alive = weak.lock()) {
                close(alive, h,
                      std::make_exception_ptr(detail::Instance::Client::Write_error(owner, e)));
            }
        });
    auto layer = c->layer;
    const std::string my_name = Local_name::to_string(c->my_name);
    // The client refuses no hello at this stage, not even for its mode; it checks the name after
    // the negotiation, where it can raise an error that carries both names.
    std::function<std::optional<unit>(const hello&)> accept_all = [](const hello&) {
        return std::optional<unit>();
    };
    return Deferred::map(
        raise_after_timeout(c->timing.negotiate_timeout,
                            [layer, r, w, my_name, accept_all] {
                                return layer->template negotiate<unit>(r, w, my_name, accept_all);
                            }),
        [c, h, r, w, owner](const negotiation& n) {
            if (std::holds_alternative<typename Layer::Eof>(n)) {
                throw parenlib::Failure("eof");
            }
            if (std::holds_alternative<typename Layer::Version_error>(n)) {
                throw parenlib::Failure("cannot negotiate a common version");
            }
            const auto& agreed = std::get<typename Layer::Agreed>(n);
            const std::string expected = Remote_name::to_string(c->expected_remote_name);
            if (c->check_remote_name && agreed.peer.name != expected) {
                throw detail::Instance::Client::Hello_name_is_not_expected_remote_name(
                    owner, agreed.peer.name, expected);
            }
            const name remote = Remote_name::of_string(agreed.peer.name);
            std::weak_ptr<record> weak = c;
            // `con` stores this connection and its kill action with it, hence the weak pointer.
            // The holder ties the action to this attempt, so killing an old copy of the connection
            // leaves a newer one alone.
            const Connection conn{
                w, r, agreed.marshal, agreed.unmarshal, agreed.send_version, remote, [weak, h] {
                    if (t alive = weak.lock()) {
                        close(alive, h,
                              std::make_exception_ptr(parenlib::Failure("connection was killed")));
                    }
                }};
            // The order counts: listeners hear of the connection before its first data, and `con`
            // is set before reading starts, so that a reply sent on receiving data goes out
            // directly instead of into the queue.
            publish(c, Client_msg::Control::Connect<name>{remote});
            c->con = Connected{conn};
            c->layer->handle_incoming(
                c->log, remote, plinth::Plinth_unix::Inet_addr::to_string(c->remote_ip), conn,
                {.on_error =
                     [c](const name& n, const std::exception_ptr& e) {
                         publish(c, Client_msg::Control::Disconnect<name>{
                                        n, parenlib::Conv::sexp_of_exn(e)});
                     },
                 .on_parse_error =
                     [c](const name& n, const std::string& text) {
                         publish(c, Client_msg::Control::Parse_error<name>{n, text});
                     },
                 .on_data =
                     [c](const read_result& rr) {
                         Tail::extend(c->messages, Client_msg::Data<name, recv_datum>{rr});
                     }},
                Reader::default_max_wirepack_len);
            return unit{};
        });
}

}  // namespace nimbic::Versioned_typed_tcp
