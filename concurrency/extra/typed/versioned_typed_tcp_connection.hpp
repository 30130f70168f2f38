#pragma once

// The connection layer that servers and clients of a typed versioned protocol share: the hello
// exchange that agrees on one version per direction, the framing of every message (a framed
// header, then the raw body), sending with a time stamp, and the loop that turns incoming
// frames into read results.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp_exceptions.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp_messages.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp_version_list.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp_wire.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/nimbic_stream.hpp"
#include "concurrency/kernel/core/raw_scheduler.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/reader_read.hpp"
#include "concurrency/unix/io/reader_wirepack.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/syscalls/socket.hpp"

namespace nimbic::Versioned_typed_tcp {

using plinth::unit;

namespace Send_result {
// `time`: when the writer had flushed the message.
struct Sent {
    plinth::Time::t time = 0;
};
struct Dropped {};
using t = std::variant<Sent, Dropped>;
}  // namespace Send_result

// What a logger is told: a message sent or received.
namespace Log {
template <typename S>
struct Send {
    S message;
};
template <typename R>
struct Recv {
    R message;
};
}  // namespace Log

// The instance's own pieces: no owner of a connection reaches them.
namespace detail {

// The start time of the current scheduler cycle.
inline plinth::Time::t cycle_start() {
    return Raw_scheduler::t_().cycle_start;
}

// The outcome of a deferred computation raced against a span.
template <typename T>
using timed = std::variant<Clock::Timeout, Monitor::detail::outcome<T>>;

// Runs `f` under a monitor of its own against a timer of `span`; the loser goes on unheeded.
template <typename F>
auto try_with_timeout(plinth::Span::t span, F f) {
    using T = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    std::vector<Deferred::choice<timed<T>>> cs;
    cs.push_back(Deferred::make_choice(Clock::after(span),
                                       [](unit) -> timed<T> { return Clock::Timeout{}; }));
    cs.push_back(
        Deferred::make_choice(Monitor::try_with(std::move(f)),
                              [](const Monitor::detail::outcome<T>& o) -> timed<T> { return o; }));
    return Deferred::choose(cs);
}

// Runs `f` in the background; its result and failures are dropped.
template <typename F>
void ignore_errors(F f) {
    Deferred::upon(Monitor::try_with(std::move(f)), [](const auto&) {});
}

using Inet_socket = Socket::t<Socket::Address::Inet::t>;

// The messages of a stream of envelopes whose data case is `Data`, until `stop`.
template <typename Data, typename E>
auto data_until(const Nimbic_stream::t<E>& s, const Deferred::t<unit>& stop) {
    using D = decltype(std::declval<Data>().data.data);
    return Nimbic_stream::filter_map_deprecated(Nimbic_stream::take_until(s, stop),
                                                [](const E& m) -> std::optional<D> {
                                                    if (const auto* d = std::get_if<Data>(&m)) {
                                                        return d->data.data;
                                                    }
                                                    return std::nullopt;
                                                });
}

// The body buffer of a connection starts with this many bytes and is given back after a body
// above `kept_body_len`.
inline constexpr int64_t min_body_chunk = 4096;
inline constexpr int64_t kept_body_len = 65536;

// The parts of one protocol description that the connection layer uses: the datum types and
// the names of peers.
template <typename Z>
struct Connection_types {
    using send_datum = typename decltype(Z::Send)::datum_type;
    using recv_datum = typename decltype(Z::Recv)::datum_type;
    using name = typename Z::Remote_name::t;
    using Mode = typename Z::Mode;
    using hello = Hello::t<Mode>;
    using log_event = std::variant<Log::Send<send_datum>, Log::Recv<recv_datum>>;
    using logger = std::function<void(const log_event&, const name&, plinth::Time::t)>;
    using clock = std::function<plinth::Time::t()>;
    using read_result = Read_result::t<name, recv_datum>;

    // One negotiated connection.
    struct Connection {
        Writer::t writer;
        Reader::t reader;
        Datumable::marshal_fun<send_datum> marshal;
        Datumable::unmarshal_fun<recv_datum> unmarshal;
        Version::t send_version = 0;
        name remote_name{};
        // Closes the connection; any number of calls.
        std::function<void()> kill;
    };

    // The outcomes of the hello exchange; `Auth_error` carries what the hello check said.
    struct Eof {};
    template <typename C>
    struct Auth_error {
        C value;
    };
    struct Version_error {};
    struct Agreed {
        hello peer;
        Version::t send_version = 0;
        Datumable::marshal_fun<send_datum> marshal;
        Datumable::unmarshal_fun<recv_datum> unmarshal;
    };
    template <typename C>
    using negotiation = std::variant<Eof, Auth_error<C>, Version_error, Agreed>;
};

// The connection layer of one instance: its exceptions carry `owner`.
template <typename Z>
class Connection_layer : public Connection_types<Z> {
public:
    using T = Connection_types<Z>;
    using typename T::clock;
    using typename T::Connection;
    using typename T::hello;
    using typename T::logger;
    using typename T::name;
    using typename T::read_result;
    using typename T::recv_datum;
    using typename T::send_datum;

    Connection_layer(const Z& z, Instance::id owner) : z_(z), owner_(owner) {}
    Instance::id owner() const { return owner_; }

    // Writes `v` framed; a failure becomes `Write_wirepack_error.E` named `op`, which prints a
    // hello's refused versions too.
    template <typename V>
    void wrap_write_wirepack(const Writer::t& w, const char* op, const V& v) const {
        try {
            Writer::write_wirepack(w, wirepack::Binable::S<V>::bin_writer_t, v);
        } catch (const std::exception&) {
            parenlib::Sexp::t arg;
            if constexpr (std::is_same_v<V, hello>) {
                arg = Hello::sexp_of_refused(v);
            } else {
                arg = parenlib::sexp_of(v);
            }
            throw Instance::Write_wirepack_error::E(
                owner_,
                Instance::Write_wirepack_error::t{op, std::move(arg), std::current_exception(),
                                                  plinth::Exn::backtrace()});
        }
    }

    void send_raw(const Writer::t& w, const Message_header::t& header,
                  const plinth::Bigsubstring::t& body) const {
        wrap_write_wirepack(w, "send", header);
        Writer::write_bigsubstring(w, body);
    }

    // Writes at once; false when the agreed version cannot carry the message.
    bool send_now(const logger& log, const name& remote, const clock& now, const Connection& c,
                  const send_datum& m) const {
        std::optional<plinth::Bigsubstring::t> body = c.marshal(m);
        if (!body) {
            return false;
        }
        const plinth::Time::t stamp = now();
        send_raw(c.writer, {stamp, body->length}, *body);
        maybe_log(log, Log::Send<send_datum>{m}, remote, stamp);
        return true;
    }

    // Sent once the writer has flushed; the logger then gets a fresh clock reading.
    Deferred::t<Send_result::t> send(const logger& log, const name& remote, const clock& now,
                                     const Connection& c, const send_datum& m) const {
        std::optional<plinth::Bigsubstring::t> body = c.marshal(m);
        if (!body) {
            return Deferred::return_<Send_result::t>(Send_result::Dropped{});
        }
        send_raw(c.writer, {now(), body->length}, *body);
        return Deferred::map(Writer::flushed_time(c.writer),
                             [log, remote, now, m](plinth::Time::t flushed) -> Send_result::t {
                                 maybe_log(log, Log::Send<send_datum>{m}, remote, now());
                                 return Send_result::Sent{flushed};
                             });
    }

    static void maybe_log(const logger& log, const typename T::log_event& e, const name& remote,
                          plinth::Time::t time) {
        if (log) {
            log(e, remote, time);
        }
    }

    // Writes this side's hello at once, then reads the peer's and agrees on the versions.
    template <typename C>
    Deferred::t<typename T::template negotiation<C>>
    negotiate(const Reader::t& r, const Writer::t& w, const std::string& my_name,
              std::function<std::optional<C>(const hello&)> check_hello) const {
        using result = typename T::template negotiation<C>;
        const bool test = offered_version_mode == Offered_version_mode::Test;
        const Version::t send_max = test ? z_.Send.newest_version : z_.Send.production_version;
        const Version::t recv_max = test ? z_.Recv.newest_version : z_.Recv.production_version;
        wrap_write_wirepack(w, "negotiate",
                            Hello::create<typename T::Mode>(my_name, send_max, recv_max, ""));
        const Z& z = z_;
        return Deferred::map(
            Reader::read_wirepack(r, Hello::Bin_io<typename T::Mode>::bin_reader_t),
            [&z, send_max, recv_max,
             check_hello](const Reader::Read_result::t<hello>& read) -> result {
                const auto* ok = std::get_if<Reader::Read_result::Ok<hello>>(&read);
                if (ok == nullptr) {
                    return typename T::Eof{};
                }
                const hello& peer = ok->value;
                if (std::optional<C> refused = check_hello(peer)) {
                    return typename T::template Auth_error<C>{std::move(*refused)};
                }
                const Version::t recv_version = Version::min(recv_max, peer.send_version);
                const Version::t send_version = Version::min(send_max, peer.recv_version);
                auto unmarshal = z.Recv.lookup_unmarshal_fun(recv_version);
                auto marshal = z.Send.lookup_marshal_fun(send_version);
                if (!unmarshal.is_ok() || !marshal.is_ok()) {
                    return typename T::Version_error{};
                }
                return typename T::Agreed{peer, send_version, marshal.ok_value(),
                                          unmarshal.ok_value()};
            });
    }

    // What the reading loop reports.
    struct handlers {
        std::function<void(const name&, const std::exception_ptr&)> on_error;
        std::function<void(const name&, const std::string&)> on_parse_error;
        std::function<void(const read_result&)> on_data;
    };

    // Starts the reading loop of an established connection; one message at a time, each
    // body at most `max_body_len` bytes.
    void handle_incoming(const logger& log, const name& remote, const std::string& ip,
                         const Connection& c, handlers h, int64_t max_body_len) const {
        auto fail = [c, remote, on_error = h.on_error](const std::exception_ptr& e) {
            c.kill();
            on_error(remote, e);
        };
        Monitor::detail::stream_iter(Monitor::errors(Writer::monitor(c.writer)), fail);
        auto loop = std::make_shared<incoming>(incoming{log, remote, ip, c, std::move(h), fail,
                                                        max_body_len, plinth::Bigstring::create(0),
                                                        owner_});
        incoming::read_header(loop);
    }

private:
    // The state of one reading loop.
    struct incoming {
        logger log;
        name remote;
        std::string ip;
        Connection c;
        handlers h;
        std::function<void(const std::exception_ptr&)> fail;
        int64_t max_body_len;
        // Grows only as body bytes arrive, at least doubling, so an announced length reserves
        // nothing the peer has not sent; given back after a body above `kept_body_len`.
        plinth::Bigstring::t body;
        Instance::id owner;

        void end_of_stream() const { fail(std::make_exception_ptr(Instance::Eof(owner))); }

        static void read_header(const std::shared_ptr<incoming>& s) {
            Deferred::upon(
                Monitor::try_with([r = s->c.reader] {
                    return Reader::read_wirepack(r, Message_header::Bin_io::bin_reader_t);
                }),
                [s](const Monitor::detail::outcome<Reader::Read_result::t<Message_header::t>>& o) {
                    if (o.is_error()) {
                        s->fail(o.error_value());
                        return;
                    }
                    const auto* ok =
                        std::get_if<Reader::Read_result::Ok<Message_header::t>>(&o.ok_value());
                    if (ok == nullptr) {
                        s->end_of_stream();
                        return;
                    }
                    read_body(s, ok->value);
                });
        }

        static void read_body(const std::shared_ptr<incoming>& s, const Message_header::t& header) {
            // A body no valid sender writes, or one beyond the frame limit, is the peer's fault.
            if (header.body_length < 1 || header.body_length > s->max_body_len) {
                s->fail(std::make_exception_ptr(
                    Bigsubstring_allocator_got_invalid_requested_size(header.body_length)));
                return;
            }
            read_body_from(s, header, 0);
        }

        // Reads the body from byte `pos` on, the buffer growing with what has arrived.
        static void read_body_from(const std::shared_ptr<incoming>& s,
                                   const Message_header::t& header, int64_t pos) {
            const int64_t len = header.body_length;
            if (pos == len) {
                s->deliver(plinth::Bigsubstring::t{s->body, 0, len}, header);
                if (s->body.length() > kept_body_len) {
                    s->body = plinth::Bigstring::create(0);
                }
                read_header(s);
                return;
            }
            const int64_t end =
                std::min(len, std::max({s->body.length(), 2 * pos, min_body_chunk}));
            if (end > s->body.length()) {
                plinth::Bigstring::t bigger = plinth::Bigstring::create(end);
                plinth::Bigstring::blit(s->body, bigger, {.src_pos = 0, .src_len = pos});
                s->body = bigger;
            }
            const plinth::Bigsubstring::t chunk{s->body, pos, end - pos};
            Deferred::upon(
                Monitor::try_with([r = s->c.reader, chunk] {
                    return Reader::really_read_bigsubstring(r, chunk);
                }),
                [s, header, end](const Monitor::detail::outcome<Reader::Really_read::t>& o) {
                    if (o.is_error()) {
                        s->fail(o.error_value());
                        return;
                    }
                    if (std::holds_alternative<Reader::Really_read::Eof>(o.ok_value())) {
                        s->end_of_stream();
                        return;
                    }
                    read_body_from(s, header, end);
                });
        }

        void deliver(const plinth::Bigsubstring::t& body, const Message_header::t& header) const {
            std::optional<recv_datum> m;
            try {
                m = c.unmarshal(body);
            } catch (const std::exception&) {
                h.on_parse_error(remote, plinth::Exn::to_string(std::current_exception()));
                return;
            }
            if (!m) {
                return;
            }
            const plinth::Time::t received = Reader::last_read_time(c.reader);
            maybe_log(log, Log::Recv<recv_datum>{*m}, remote, received);
            h.on_data(read_result{remote, ip, received, header.time_stamp, std::move(*m)});
        }
    };

    Z z_;
    Instance::id owner_;
};

}  // namespace detail

}  // namespace nimbic::Versioned_typed_tcp
