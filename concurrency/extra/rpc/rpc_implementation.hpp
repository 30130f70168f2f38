#pragma once

// The serving side of RPC connections: one implementation per (name, version), and the set of
// them that a connection answers queries from, with the policy for queries nobody implements.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/conv/record.hpp"
#include "concurrency/extra/rpc/rpc_handlers.hpp"
#include "concurrency/extra/rpc/rpc_result.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"

namespace nimbic::Rpc {

namespace Implementation {

namespace Description {
struct t {
    std::string name;
    int64_t version = 0;
    auto operator<=>(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("rpc.Implementation.Description.t",
                               parenlib::field("name", &t::name),
                               parenlib::field("version", &t::version));
}
parenlib::Sexp::t sexp_of_t(const t& d);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Description

// Turns the query's data into the response value's bytes, or the error of reading the query.
template <typename S>
struct Plain {
    std::function<Rpc_result::t<Deferred::t<Bigstring>>(const S&, const Bigstring&)> f;
};
// The bytes of one update; pipes need a default value.
struct update_bytes {
    Bigstring data{0};
};
// The bytes of the initial message, and the pipe of updates; or the bytes of the initial
// message that carries the RPC's own error.
using stream_start =
    plinth::Result::t<std::pair<Bigstring, Pipe::Reader::t<update_bytes>>, Bigstring>;
// Starts a stream from the query's data and the stream's `aborted`.
template <typename S>
struct Streaming {
    std::function<Rpc_result::t<Deferred::t<stream_start>>(const S&, const Bigstring&,
                                                           const Deferred::t<plinth::unit>&)>
        f;
};
template <typename S>
using kind = std::variant<Plain<S>, Streaming<S>>;

template <typename S>
struct t {
    Protocol::Rpc_tag::t tag;
    int64_t version = 0;
    kind<S> f;
};

template <typename S>
Description::t description(const t<S>& i) {
    return {Protocol::Rpc_tag::to_string(i.tag), i.version};
}

}  // namespace Implementation

namespace Implementations {

// Prints as (rpc.Implementations.Duplicate_implementations (<description> ...)).
class Duplicate_implementations
    : public parenlib::Exn_magic::exn<Duplicate_implementations,
                                      std::vector<Implementation::Description::t>> {
    using exn::exn;
};
namespace detail {
void register_exception();
}  // namespace detail

namespace Create_error {
struct Duplicate_implementations {
    std::vector<Implementation::Description::t> descriptions;
};
}  // namespace Create_error

// After the error response: `Raise` fails the connection with the error, `Ignore` closes it,
// `Call` tells f the name and version and closes it.
struct Raise {};
struct Ignore {};
struct Call {
    std::function<void(const std::string&, int64_t)> f;
};
using on_unknown_rpc = std::variant<Raise, Ignore, Call>;

template <typename S>
using handler_of_state = std::function<Connection::query_handler(const S&)>;

// `query_handler()` is called once per connection.
template <typename S>
struct t {
    std::function<handler_of_state<S>()> query_handler;
};

namespace detail {

template <typename S>
using table = plinth::Plinth_hashtbl::t<std::pair<std::string, int64_t>, Implementation::kind<S>>;
// The abort signals of a connection's server-side streams, by query id.
using running_streams = plinth::Plinth_hashtbl::t<Protocol::Query_id::t, Ivar::t<plinth::unit>>;

// Runs a streaming implementation for the query (a start or an abort).
void apply_streaming(const std::function<Rpc_result::t<Deferred::t<Implementation::stream_start>>(
                         const Bigstring&, const Deferred::t<plinth::unit>&)>& k,
                     const Protocol::Query::t& q, const Writer::t& w,
                     const Connection::response_writer& respond,
                     const Deferred::t<plinth::unit>& aborted,
                     const std::shared_ptr<running_streams>& running);

void write_response(const Connection::response_writer& respond, const Writer::t& w,
                    Protocol::Query_id::t id, Rpc_result::t<Bigstring> data);

template <typename S>
void apply_implementation(const Implementation::kind<S>& k, const S& s, const Protocol::Query::t& q,
                          const Writer::t& w, const Connection::response_writer& respond,
                          const Deferred::t<plinth::unit>& aborted,
                          const std::shared_ptr<running_streams>& running) {
    if (const auto* st = std::get_if<Implementation::Streaming<S>>(&k)) {
        apply_streaming(
            [f = st->f, s](const Bigstring& data, const Deferred::t<plinth::unit>& a) {
                return f(s, data, a);
            },
            q, w, respond, aborted, running);
        return;
    }
    const auto& plain = std::get<Implementation::Plain<S>>(k);
    Rpc_result::upon_try_with(
        Location::server_computation,
        [g = plain.f, s, data = q.data] { return defer_result(g(s, data)); },
        [respond, w, id = q.id](const Rpc_result::t<Bigstring>& r) {
            write_response(respond, w, id, r);
        });
}

// Answers `Unimplemented_rpc`, then applies the policy.
Connection::query_outcome unknown_rpc(const on_unknown_rpc& policy, const Protocol::Query::t& q,
                                      const Writer::t& w,
                                      const Connection::response_writer& respond);

template <typename S>
Connection::query_outcome
shared_handler(const table<S>& impls, const on_unknown_rpc& policy, const S& s,
               const Protocol::Query::t& q, const Writer::t& w,
               const Connection::response_writer& respond, const Deferred::t<plinth::unit>& aborted,
               const std::shared_ptr<running_streams>& running) {
    const Implementation::kind<S>* k =
        plinth::Plinth_hashtbl::find_ptr(impls, std::pair(q.tag, q.version));
    if (k == nullptr) {
        return unknown_rpc(policy, q, w, respond);
    }
    apply_implementation(*k, s, q, w, respond, aborted, running);
    return Connection::query_outcome::Continue;
}

}  // namespace detail

template <typename S>
plinth::Result::t<t<S>, Create_error::Duplicate_implementations>
create(const std::vector<Implementation::t<S>>& implementations, on_unknown_rpc policy) {
    std::set<Implementation::Description::t> seen;
    std::set<Implementation::Description::t> duplicated;
    for (const auto& i : implementations) {
        Implementation::Description::t d = Implementation::description(i);
        if (seen.contains(d)) {
            duplicated.insert(d);
        }
        seen.insert(d);
    }
    if (!duplicated.empty()) {
        return plinth::Result::Error(Create_error::Duplicate_implementations{
            std::vector<Implementation::Description::t>(duplicated.begin(), duplicated.end())});
    }
    std::vector<std::pair<std::pair<std::string, int64_t>, Implementation::kind<S>>> rows;
    for (const auto& i : implementations) {
        rows.emplace_back(std::pair(i.tag, i.version), i.f);
    }
    auto impls =
        std::make_shared<detail::table<S>>(plinth::Plinth_hashtbl::Poly::of_alist_exn(rows));
    return plinth::Result::Ok(t<S>{[impls, policy]() -> handler_of_state<S> {
        auto running = std::make_shared<detail::running_streams>(
            plinth::Plinth_hashtbl::Poly::create<Protocol::Query_id::t, Ivar::t<plinth::unit>>(
                {.size = 10}));
        return [impls, policy, running](const S& s) -> Connection::query_handler {
            return [impls, policy, running, s](const Protocol::Query::t& q, const Writer::t& w,
                                               const Connection::response_writer& respond,
                                               const Deferred::t<plinth::unit>& aborted) {
                return detail::shared_handler(*impls, policy, s, q, w, respond, aborted, running);
            };
        };
    }});
}

template <typename S>
t<S> create_exn(const std::vector<Implementation::t<S>>& implementations, on_unknown_rpc policy) {
    auto r = create(implementations, std::move(policy));
    if (r.is_error()) {
        throw Duplicate_implementations(r.error_value().descriptions);
    }
    return r.ok_value();
}

// No implementations; unknown RPCs fail the connection.
template <typename S>
t<S> null() {
    return create_exn<S>({}, Raise{});
}

}  // namespace Implementations

}  // namespace nimbic::Rpc
