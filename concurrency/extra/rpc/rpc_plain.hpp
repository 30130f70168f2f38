/*
 * Turns typed queries and responses into the byte messages a connection carries. On the calling
 * side `dispatch` encodes the query and hands `detail::dispatch_raw` a maker of response handlers;
 * the handler decodes the answer into a result slot, and the caller's deferred is a view of that
 * slot. On the serving side `implement` wraps a typed function as a bytes-to-bytes one. Both sides
 * work from a `t` that has to agree on tag, version and converters.
 */
#pragma once

// Plain RPCs: one query, one response. The caller converts its query to bytes, sends it under
// a fresh id and reads the response bytes back; the implementation runs under a guard that
// answers a failure as an error.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/wirepack/lib/type_class.hpp"
#include "concurrency/extra/rpc/rpc_connection.hpp"

namespace nimbic::Rpc {

namespace detail {

// Sends the query with the handler made for the result slot; `Connection_closed` when the
// connection has begun closing.
template <typename T>
Deferred::t<plinth::Or_error::t<T>>
dispatch_raw(const Connection::t& c, const Protocol::Rpc_tag::t& tag, int64_t version,
             Bigstring data, Protocol::Query_id::t id,
             const std::function<Connection::response_handler(const Ivar::t<Rpc_result::t<T>>&)>&
                 handler_maker) {
    // The slot has two possible writers: the response handler that `handler_maker` builds around
    // it, and the error branch below when the query is refused.
    Ivar::t<Rpc_result::t<T>> slot = Ivar::create<Rpc_result::t<T>>();
    Protocol::Query::t q{tag, version, id, std::move(data)};
    // A refused query is reported through the same deferred as a remote failure. The plain `fill`
    // relies on the slot still being empty, that is, on the refused handler not having filled it.
    if (Connection::dispatch(c, q, handler_maker(slot)).is_error()) {
        Ivar::fill(slot, plinth::Result::Error(Rpc_error::t(Rpc_error::Connection_closed{})));
    }
    return Deferred::map(Ivar::read(slot),
                         [](const Rpc_result::t<T>& r) { return Rpc_result::or_error(r); });
}

// Response handlers return a deferred decision; this wraps one that is already known.
inline Deferred::t<Connection::decision> decide(Connection::decision d) {
    return Deferred::return_(std::move(d));
}

}  // namespace detail

namespace Rpc {

// `tag` and `version` travel with the query, while the payload is read back with whatever
// converters the reading side holds, so a changed converter needs a matching change on the other
// side.
template <typename Q, typename R>
struct t {
    Protocol::Rpc_tag::t tag;
    int64_t version = 0;
    wirepack::Type_class::t<Q> bin_query;
    wirepack::Type_class::t<R> bin_response;
};

template <typename Q, typename R>
t<Q, R> create(const std::string& name, int64_t version, wirepack::Type_class::t<Q> bin_query,
               wirepack::Type_class::t<R> bin_response) {
    return {Protocol::Rpc_tag::of_string(name), version, bin_query, bin_response};
}
template <typename Q, typename R>
std::string name(const t<Q, R>& rpc) {
    return Protocol::Rpc_tag::to_string(rpc.tag);
}
template <typename Q, typename R>
int64_t version(const t<Q, R>& rpc) {
    return rpc.version;
}

// f: (connection state, query) -> deferred response.
template <typename S, typename Q, typename R>
Implementation::t<S> implement(const t<Q, R>& rpc,
                               std::function<Deferred::t<R>(const S&, const Q&)> f) {
    return {
        rpc.tag, rpc.version,
        Implementation::Plain<S>{[rpc, f](const S& s, const Bigstring& data)
                                     -> Rpc_result::t<Deferred::t<Bigstring>> {
            // Decoding comes first: a query that cannot be read is answered with the error and `f`
            // is not called.
            Rpc_result::t<Q> q = of_bigstring(rpc.bin_query, data, Location::server_query);
            if (q.is_error()) {
                return plinth::Result::Error(q.error_value());
            }
            Deferred::t<R> v = f(s, q.ok_value());
            // A value that is there already is converted in this job.
            if (std::optional<R> now = Deferred::peek(v)) {
                return plinth::Result::Ok(Deferred::return_(to_bigstring(rpc.bin_response, *now)));
            }
            return plinth::Result::Ok(
                Deferred::map(v, [rpc](const R& x) { return to_bigstring(rpc.bin_response, x); }));
        }}};
}

template <typename Q, typename R>
Deferred::t<plinth::Or_error::t<R>> dispatch(const t<Q, R>& rpc, const Connection::t& c,
                                             const Q& q) {
    // Encoding happens outside any guard, so an exception from the query's writer leaves
    // `dispatch` directly instead of arriving in the returned deferred.
    Bigstring data = to_bigstring(rpc.bin_query, q);
    Protocol::Query_id::t id = Protocol::Query_id::create();
    return detail::dispatch_raw<R>(
        c, rpc.tag, rpc.version, std::move(data), id,
        [rpc](const Ivar::t<Rpc_result::t<R>>& slot) -> Connection::response_handler {
            return [rpc, slot](const Protocol::Response::t& r) {
                if (r.data.is_error()) {
                    Ivar::fill_if_empty(slot, plinth::Result::Error(r.data.error_value()));
                } else {
                    // A response that cannot be decoded becomes this caller's `Bin_io_exn`. The
                    // decision below is still `Remove`, so the failure stays with the one call.
                    Ivar::fill_if_empty(slot, of_bigstring(rpc.bin_response, r.data.ok_value(),
                                                           Location::client_response));
                }
                return detail::decide({Connection::Remove{}});
            };
        });
}

template <typename Q, typename R>
Deferred::t<R> dispatch_exn(const t<Q, R>& rpc, const Connection::t& c, const Q& q) {
    // The exception is raised inside the mapped function, when the result is known, not by the
    // call to `dispatch_exn`.
    return Deferred::map(dispatch(rpc, c, q), [](const plinth::Or_error::t<R>& r) {
        return plinth::Or_error::ok_exn(r);
    });
}

}  // namespace Rpc

}  // namespace nimbic::Rpc
