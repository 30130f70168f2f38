#pragma once

// What `Typed_tcp::Make` is built from and what an instance offers, as concepts: a description
// `Arg` (the two message types with their S-expression converters and a `Transport`) and the
// instance `S`.

#include <concepts>
#include <cstdint>

#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/conv.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/writer.hpp"

namespace nimbic::Typed_tcp_intf {

template <typename M>
concept message = std::copyable<M> && requires(const M& m, const parenlib::Sexp::t& s) {
    { parenlib::converter<M>::sexp_of(m) } -> std::same_as<parenlib::Sexp::t>;
    { parenlib::converter<M>::of_sexp(s) } -> std::same_as<M>;
};

// Connections over an accepted socket's reader and writer: `read` gives the next client
// message (refusing one above `max_len` bytes), `write` queues a server message and returns at
// once, `flushed_time` is determined once what was written has reached the system.
template <typename T, typename Client_message, typename Server_message>
concept transport = requires(const Reader::t& r, const Writer::t& w, const typename T::t& c,
                             const Server_message& m, int64_t max_len) {
    { T::create(r, w) } -> std::same_as<Deferred::t<typename T::t>>;
    { T::close(c) } -> std::same_as<Deferred::t<plinth::unit>>;
    { T::read(c, max_len) } -> std::same_as<Deferred::t<Reader::Read_result::t<Client_message>>>;
    T::write(c, m);
    { T::flushed_time(c) } -> std::same_as<Deferred::t<plinth::Time::t>>;
};

template <typename D>
concept Arg = message<typename D::Client_message> && message<typename D::Server_message> &&
    transport<typename D::Transport, typename D::Client_message, typename D::Server_message>;

template <typename M>
concept S = message<typename M::Client_message> && message<typename M::Server_message> &&
    message<typename M::Server_read_result::t> &&
    requires(const typename M::t& s, typename M::Client_id::t id,
             const typename M::Server_message& m, const typename M::Server_read_result::t& r,
             const parenlib::Sexp::t& sexp) {
    typename M::Client_id;
    { M::Server_read_result::sexp_of_t(r) } -> std::same_as<parenlib::Sexp::t>;
    { M::Server_read_result::t_of_sexp(sexp) } -> std::same_as<typename M::Server_read_result::t>;
    &M::create;
    M::listen(s);
    M::listen_ignore_errors(s);
    M::close(s, id);
    M::flushed_time(s, id);
    { M::has_client_id(s, id) } -> std::same_as<bool>;
    M::send(s, id, m);
    M::send_ignore_errors(s, id, m);
    M::send_to_all(s, m);
    M::client_addr_port(s, id);
};

}  // namespace nimbic::Typed_tcp_intf
