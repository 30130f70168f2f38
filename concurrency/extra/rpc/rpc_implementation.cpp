/*
 * Answers the queries that need more than one plain response: those for an RPC nobody implements,
 * and those that start or abort a stream. A stream's start puts an abort signal in the
 * connection's shared `running` table under the query id, and a later abort query with the same id
 * finds it there. The stream then answers with an initial message, its updates and an end marker,
 * all through `respond` under that one id, and its entry goes when it fails or ends.
 */
#include "concurrency/extra/rpc/rpc_implementation.hpp"

#include "base/sexp/core/conv.hpp"
#include "concurrency/unix/io/writer_pipe.hpp"

namespace nimbic::Rpc {

namespace Implementation::Description {
parenlib::Sexp::t sexp_of_t(const t& d) {
    return parenlib::derived_sexp_of(d);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Implementation::Description

namespace Implementations {

// The descriptions that `create_exn` passes come from a sorted set, so a pair given three times is
// listed once, and version 1 of a name stands before version 2.
void detail::register_exception() {
    parenlib::Exn_magic::register1<Duplicate_implementations>(
        "rpc.Implementations.Duplicate_implementations",
        [](const std::vector<Implementation::Description::t>& ds) {
            return parenlib::Conv::sexp_of_list(Implementation::Description::sexp_of_t, ds);
        });
}

namespace detail {

void write_response(const Connection::response_writer& respond, const Writer::t& w,
                    Protocol::Query_id::t id, Rpc_result::t<Bigstring> data) {
    respond(w, Protocol::Response::t{id, std::move(data)});
}

Connection::query_outcome unknown_rpc(const on_unknown_rpc& policy, const Protocol::Query::t& q,
                                      const Writer::t& w,
                                      const Connection::response_writer& respond) {
    Rpc_error::t e = Rpc_error::Unimplemented_rpc{q.tag, Rpc_error::Version{q.version}};
    // Written before the policy is looked at, because `raise` below leaves the function and the
    // peer would otherwise get no answer. For tag "echo" and version 3 the error holds "echo" and
    // `Version{3}`.
    write_response(respond, w, q.id, plinth::Result::Error(e));
    if (std::holds_alternative<Raise>(policy)) {
        Rpc_error::raise(e);
    }
    if (const auto* c = std::get_if<Call>(&policy)) {
        c->f(Protocol::Rpc_tag::to_string(q.tag), q.version);
    }
    // Reached by `Ignore` directly and by `Call` once its function has returned; both end the
    // reading of queries.
    return Connection::query_outcome::Stop;
}

namespace {
Bigstring stream_data(const Protocol::Stream_response_data::t& d) {
    return to_bigstring(Protocol::Stream_response_data::Bin_io::bin_t, d);
}
}  // namespace

// Returns without waiting for the stream: the implementation's result, the updates and the end are
// handled by callbacks, which hold their own copies of the id, the writer and `respond`.
void apply_streaming(const std::function<Rpc_result::t<Deferred::t<Implementation::stream_start>>(
                         const Bigstring&, const Deferred::t<plinth::unit>&)>& k,
                     const Protocol::Query::t& q, const Writer::t& w,
                     const Connection::response_writer& respond,
                     const Deferred::t<plinth::unit>& aborted,
                     const std::shared_ptr<running_streams>& running) {
    namespace H = plinth::Plinth_hashtbl;
    Rpc_result::t<Protocol::Stream_query::t> sq =
        of_bigstring(Protocol::Stream_query::Bin_io::bin_t, q.data, Location::server_stream_query);
    if (sq.is_error()) {
        return;
    }
    const Protocol::Query_id::t id = q.id;
    const auto* start = std::get_if<Protocol::Stream_query::Query>(&sq.ok_value());
    // Anything but a start is an abort. It gets no response of its own; an id no longer in the
    // table is ignored, and a repeated abort finds the signal already filled, which
    // `fill_if_empty` tolerates.
    if (start == nullptr) {
        if (const Ivar::t<plinth::unit>* signal = H::find_ptr(*running, id)) {
            Ivar::fill_if_empty(*signal, plinth::unit{});
        }
        return;
    }
    Ivar::t<plinth::unit> signal = Ivar::create<plinth::unit>();
    H::set(*running, id, signal);
    // The implementation sees one deferred for both reasons to stop: the peer aborting this
    // stream, or the whole connection starting to close.
    Deferred::t<plinth::unit> stream_aborted =
        Deferred::any(std::vector<Deferred::t<plinth::unit>>{Ivar::read(signal), aborted});
    auto remove = [running, id] { H::remove(*running, id); };
    Deferred::upon(
        Rpc_result::try_with(Location::server_pipe_computation,
                             [k, data = start->data, stream_aborted] {
                                 return defer_result(k(data, stream_aborted));
                             }),
        [respond, w, id, remove](const Rpc_result::t<Implementation::stream_start>& r) {
            if (r.is_error()) {
                remove();
                write_response(respond, w, id, plinth::Result::Error(r.error_value()));
                return;
            }
            // The RPC's own error is a normal answer to the protocol: its bytes travel inside
            // `Ok`, while the branch above sends a failure of the call itself as `Error`.
            if (r.ok_value().is_error()) {
                remove();
                write_response(respond, w, id, plinth::Result::Ok(r.ok_value().error_value()));
                return;
            }
            const auto& [initial, updates] = r.ok_value().ok_value();
            // Must come before the transfer starts, so that the initial message is written ahead
            // of the first update.
            write_response(respond, w, id, plinth::Result::Ok(initial));
            Deferred::dont_wait_for(Writer::transfer(
                w, updates, [respond, w, id](const Implementation::update_bytes& u) {
                    write_response(respond, w, id,
                                   plinth::Result::Ok(
                                       stream_data(Protocol::Stream_response_data::Ok{u.data})));
                }));
            // The pipe can be closed with updates still in it, so the end marker waits for the
            // flush as well as for the close.
            Deferred::t<Pipe::Flushed_result> ended =
                Deferred::bind(Pipe::closed(updates),
                               [updates](plinth::unit) { return Pipe::upstream_flushed(updates); });
            Deferred::upon(ended, [respond, w, id, remove](Pipe::Flushed_result) {
                write_response(
                    respond, w, id,
                    plinth::Result::Ok(stream_data(Protocol::Stream_response_data::Eof{})));
                // The entry stays until the end marker is written, so an abort can still find the
                // signal while updates are flowing.
                remove();
            });
        });
}

}  // namespace detail

}  // namespace Implementations

}  // namespace nimbic::Rpc
