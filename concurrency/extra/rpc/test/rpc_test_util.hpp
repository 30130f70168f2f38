#pragma once

// Helpers of the RPC tests: bytes as hexadecimal text and the texts of exceptions.

#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/wirepack/lib/type_class.hpp"
#include "concurrency/extra/rpc/rpc_plain.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/io/reader_wirepack.hpp"
#include "concurrency/unix/io/writer_write.hpp"
#include "concurrency/unix/syscalls/socket.hpp"

namespace nimbic::Rpc::test {

// "0C 00 ..."
inline std::string hex(const parenlib::Bigstring::t& b) {
    std::string out;
    for (int64_t i = 0; i < b.length(); ++i) {
        out += (i == 0 ? "" : " ") + parenlib::format("%02X", int64_t{b.get(i)});
    }
    return out;
}

inline parenlib::Bigstring::t bytes(const std::string& hex_text) {
    std::istringstream in(hex_text);
    std::string out;
    std::string cell;
    while (in >> cell) {
        out += static_cast<char>(std::stoi(cell, nullptr, 16));
    }
    return parenlib::Bigstring::of_string(out);
}

// The machine form of the exception's S-expression, out of its monitor wrapper.
inline std::string exn_text(const std::exception_ptr& e) {
    return parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(Monitor::extract_exn(e)));
}

template <typename F>
std::string raised_text(F f) {
    try {
        f();
    } catch (...) {
        return exn_text(std::current_exception());
    }
    return "none";
}

using plinth::unit;

struct ends {
    Reader::t r;
    Writer::t w;
};
// The two ends of a connected local socket.
inline std::pair<ends, ends> socket_pair() {
    auto [a, b] = Unix_syscalls::socketpair();
    auto [ra, wa] = Tcp::detail::reader_writer_of_sock(a, std::nullopt, std::nullopt);
    auto [rb, wb] = Tcp::detail::reader_writer_of_sock(b, std::nullopt, std::nullopt);
    return {{ra, wa}, {rb, wb}};
}

using Impls = Implementations::t<unit>;
using Echo = Rpc::t<std::string, std::string>;

// "echo", version 1, strings.
inline Echo echo() {
    return Rpc::create("echo", 1, wirepack::Type_class::bin_string,
                       wirepack::Type_class::bin_string);
}
// Answers the query followed by "!".
inline Impls echo_server(Implementations::on_unknown_rpc policy = Implementations::Raise{}) {
    return Implementations::create_exn<unit>(
        {Rpc::implement<unit>(
            echo(),
            std::function<Deferred::t<std::string>(const unit&, const std::string&)>(
                [](const unit&, const std::string& q) { return Deferred::return_(q + "!"); }))},
        std::move(policy));
}

// The connection, which the creation must have given.
inline Connection::t ok_exn(const Connection::create_result& r) {
    if (r.is_error()) {
        std::rethrow_exception(r.error_value());
    }
    return r.ok_value();
}

// Two connections over a local socket; `a` is made in monitor `ma` when given.
inline Deferred::t<std::pair<Connection::t, Connection::t>>
connected(Impls a, Impls b, std::optional<Monitor::t> ma = std::nullopt) {
    auto [ea, eb] = socket_pair();
    Deferred::t<Connection::create_result> ca = Monitor::within_(
        [ea, a] { return Connection::create(ea.r, ea.w, unit{}, {.implementations = a}); },
        {.monitor = ma});
    Deferred::t<Connection::create_result> cb =
        Connection::create(eb.r, eb.w, unit{}, {.implementations = b});
    return Deferred::map(Deferred::both(ca, cb), [](const auto& p) {
        return std::pair(ok_exn(p.first), ok_exn(p.second));
    });
}

// A monitor whose errors the test looks at.
inline Monitor::t listened() {
    Monitor::t m = Monitor::create({.name = "test"});
    (void)Monitor::errors(m);
    return m;
}

// One end is a connection (made in monitor `m`), the other raw: it has sent the header
// [1] and read this side's.
inline void with_raw_peer(const Monitor::t& m,
                          std::function<void(const Connection::t&, const ends&)> f) {

    auto [ea, eb] = socket_pair();
    Writer::write_wirepack(eb.w, Header::bin_t.writer, Header::local());
    Deferred::t<Connection::create_result> c =
        Monitor::within_([ea] { return Connection::create(ea.r, ea.w, unit{}); }, {.monitor = m});
    Deferred::upon(c, [eb, f](const Connection::create_result& r) {
        Connection::t conn = ok_exn(r);
        Deferred::upon(Reader::read_wirepack(eb.r, Header::bin_t.reader),
                       [conn, eb, f](const Reader::Read_result::t<Header::t>&) { f(conn, eb); });
    });
}

// The machine form of an error's S-expression.
inline std::string error_text(const plinth::Error::t& e) {
    return parenlib::Sexp::to_string_mach(plinth::Error::sexp_of_t(e));
}

// The raw peer reads the next query, skipping heartbeats.
inline Deferred::t<Protocol::Query::t> read_query(const ends& peer) {
    namespace P = Protocol;
    return Deferred::bind(Reader::read_wirepack(peer.r, P::Message::Bin_io::bin_reader_t),
                          [peer](const Reader::Read_result::t<P::Message::t>& r) {
                              const auto& m =
                                  std::get<Reader::Read_result::Ok<P::Message::t>>(r).value;
                              if (const auto* q = std::get_if<P::Message::Query>(&m)) {
                                  return Deferred::return_(q->query);
                              }
                              return read_query(peer);
                          });
}

// The raw peer's next response, skipping heartbeats; none at the end of the stream.
inline Deferred::t<std::optional<Protocol::Response::t>> read_response(const ends& peer) {
    namespace P = Protocol;
    using R = std::optional<P::Response::t>;
    return Deferred::bind(Reader::read_wirepack(peer.r, P::Message::Bin_io::bin_reader_t),
                          [peer](const Reader::Read_result::t<P::Message::t>& r) {
                              const auto* ok =
                                  std::get_if<Reader::Read_result::Ok<P::Message::t>>(&r);
                              if (ok == nullptr) {
                                  return Deferred::return_(R());
                              }
                              if (const auto* m = std::get_if<P::Message::Response>(&ok->value)) {
                                  return Deferred::return_(R(m->response));
                              }
                              return read_response(peer);
                          });
}

}  // namespace nimbic::Rpc::test
