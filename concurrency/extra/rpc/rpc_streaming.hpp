/*
 * Builds streaming calls on top of the plain dispatch path. The caller's first response is decoded
 * as an initial message; if that is a success, a pipe is made and the handler is replaced by
 * `read_updates`, which feeds the pipe until the stream ends. A shared `call` record tells the
 * pipe's close callback whether an abort still has to be sent. On the serving side `implement`
 * encodes the initial message and maps the update pipe to bytes. `Pipe_rpc` and `State_rpc` are
 * thin layers that reshape the results, the latter folding updates into states.
 */
#pragma once

// Streaming RPCs: one query answered by an initial response and then a stream of updates that
// the server pushes until it closes its pipe; the caller may abort at any time. A pipe RPC has
// no initial value; a state RPC's initial response is a state, and its caller gets each update
// with the state it leads to.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/wirepack/lib/type_class.hpp"
#include "concurrency/extra/rpc/rpc_plain.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"
#include "concurrency/kernel/pipes/pipe_map.hpp"

namespace nimbic::Rpc {

namespace detail::Streaming_rpc {

// Four converters, since the initial response and the error share one message while query and
// updates travel in others. Both sides must build it with the same name, version and converters.
template <typename Q, typename I, typename U, typename E>
struct t {
    Protocol::Rpc_tag::t tag;
    int64_t version = 0;
    wirepack::Type_class::t<Q> bin_query;
    wirepack::Type_class::t<I> bin_initial_response;
    wirepack::Type_class::t<U> bin_update_response;
    wirepack::Type_class::t<E> bin_error;
};

template <typename Q, typename I, typename U, typename E>
t<Q, I, U, E> create(const std::string& name, int64_t version, wirepack::Type_class::t<Q> bin_query,
                     wirepack::Type_class::t<I> bin_initial_response,
                     wirepack::Type_class::t<U> bin_update_response,
                     wirepack::Type_class::t<E> bin_error) {
    return {Protocol::Rpc_tag::of_string(name),
            version,
            bin_query,
            bin_initial_response,
            bin_update_response,
            bin_error};
}

namespace detail {

// The bytes of a `Stream_initial_message`: the placeholder id, then the result of the
// initial response or the error, each in the description's own form.
template <typename I, typename E>
Bigstring initial_message(const wirepack::Type_class::t<I>& bin_i,
                          const wirepack::Type_class::t<E>& bin_e,
                          const plinth::Result::t<I, E>& initial) {
    // The size is computed before anything is written, so the three parts here must match the
    // three writes below: the id, one index byte, and the body. An id of n bytes and a body of m
    // need n + 1 + m.
    const auto& bin_int = wirepack::Type_class::bin_int;
    const int64_t id = Protocol::Placeholder_query_id::value();
    const int64_t body = initial.is_ok() ? bin_i.writer.size(initial.ok_value())
                                         : bin_e.writer.size(initial.error_value());
    Bigstring b(bin_int.writer.size(id) + 1 + body);
    int64_t pos = bin_int.writer.write(b, 0, id);
    // Index 0 marks a success and 1 an error; `read_initial_message` tests for the same two
    // values.
    b.set(pos++, initial.is_ok() ? 0 : 1);
    if (initial.is_ok()) {
        bin_i.writer.write(b, pos, initial.ok_value());
    } else {
        bin_e.writer.write(b, pos, initial.error_value());
    }
    return b;
}

// Fails with the sum-tag read error of results.
[[noreturn]] void bad_result_index(int64_t pos);

// Reads what `initial_message` writes. The outer result says whether the bytes could be decoded,
// the inner one whether the RPC itself succeeded, so the RPC's own error arrives as
// `Ok(Error(e))`.
template <typename I, typename E>
Rpc_result::t<plinth::Result::t<I, E>> read_initial_message(const wirepack::Type_class::t<I>& bin_i,
                                                            const wirepack::Type_class::t<E>& bin_e,
                                                            const Bigstring& b) {
    using R = plinth::Result::t<I, E>;
    return Rpc_result::try_with_bin_io(
        Location::client_initial_response, [&]() -> Rpc_result::t<R> {
            // The placeholder id is read for its effect on `pos` alone; its value is not checked
            // against anything.
            int64_t pos = 0;
            (void)wirepack::Type_class::bin_int.reader.read(b, pos);
            const char index = wirepack::Type_class::bin_char.reader.read(b, pos);
            if (index == 0) {
                return plinth::Result::Ok(R(plinth::Result::Ok(bin_i.reader.read(b, pos))));
            }
            if (index != 1) {
                // Reading the index has already moved `pos` past it, so `pos - 1` points at the
                // bad byte: with the index at offset 1, `pos` is 2 and the error reports 1. The
                // throw is caught by the surrounding guard and becomes a `Bin_io_exn`.
                bad_result_index(pos - 1);
            }
            return plinth::Result::Ok(R(plinth::Result::Error(bin_e.reader.read(b, pos))));
        });
}

Rpc_result::t<Protocol::Stream_response_data::t> read_response_data(const Bigstring& b);
Bigstring stream_query(const Protocol::Stream_query::t& q);

// State of one open stream, shared by the response handler and the two callbacks that `dispatch`
// sets up. `finished` means that closing the pipe must not send an abort, because the server has
// ended the stream or the connection is closing.
template <typename U>
struct call {
    Connection::t connection;
    Protocol::Query_id::t id;
    bool finished = false;
    Pipe::Writer::t<U> updates;
};

// The handler of a call's later responses.
template <typename U>
Connection::response_handler read_updates(const wirepack::Type_class::t<U>& bin_u,
                                          std::shared_ptr<call<U>> c) {
    return [bin_u, c](const Protocol::Response::t& r) -> Deferred::t<Connection::decision> {
        // Common exit of the stream. The flag is set before the pipe is closed, because the close
        // callback in `dispatch` consults it; the `||` keeps a flag that was already set from
        // being cleared.
        auto end = [c](bool finished, Connection::decision d) {
            c->finished = c->finished || finished;
            Pipe::close(c->updates);
            return ::nimbic::Rpc::detail::decide(std::move(d));
        };
        if (r.data.is_error()) {
            return end(false, {Connection::Die{r.data.error_value()}});
        }
        Rpc_result::t<Protocol::Stream_response_data::t> d = read_response_data(r.data.ok_value());
        if (d.is_error()) {
            return end(true, {Connection::Die{d.error_value()}});
        }
        // The variant has two cases, so a null pointer here means `Eof`. The server ended the
        // stream itself: there is nothing to abort and the handler can go.
        const auto* ok = std::get_if<Protocol::Stream_response_data::Ok>(&d.ok_value());
        if (ok == nullptr) {
            return end(true, {Connection::Remove{}});
        }
        // An update is wrapped twice: the response holds a `Stream_response_data`, whose `Ok`
        // holds the bytes of the `U`. Each layer is decoded separately and can fail separately.
        Rpc_result::t<U> u = of_bigstring(bin_u, ok->data, Location::client_streaming_response);
        if (u.is_error()) {
            return end(false, {Connection::Die{u.error_value()}});
        }
        // Updates may still arrive after the caller has closed its reader. They are dropped, but
        // the handler stays registered so that later responses under this id, the closing `Eof`
        // among them, still find it.
        if (!Pipe::is_closed(c->updates)) {
            // The handler does not wait for the consumer, so updates gather in the pipe when the
            // reader is slow.
            Pipe::write_without_pushback(c->updates, u.ok_value());
        }
        return ::nimbic::Rpc::detail::decide({Connection::Keep{}});
    };
}

}  // namespace detail

// Sends the `Abort` of the call; nothing when the connection is closing.
template <typename Q, typename I, typename U, typename E>
void abort(const t<Q, I, U, E>& desc, const Connection::t& c, Protocol::Query_id::t id) {
    (void)Connection::dispatch(
        c, {desc.tag, desc.version, id, detail::stream_query(Protocol::Stream_query::Abort{})});
}

// Two layers of failure: the outer one is for the connection, the protocol and decoding, the inner
// one is the RPC's own `E`. A success carries the id needed for `abort`, the initial response and
// the updates.
template <typename I, typename U, typename E>
using dispatch_result = plinth::Or_error::t<
    plinth::Result::t<std::tuple<Protocol::Query_id::t, I, Pipe::Reader::t<U>>, E>>;

template <typename Q, typename I, typename U, typename E>
Deferred::t<dispatch_result<I, U, E>> dispatch(const t<Q, I, U, E>& desc, const Connection::t& c,
                                               const Q& q) {
    using V = plinth::Result::t<std::tuple<Protocol::Query_id::t, I, Pipe::Reader::t<U>>, E>;
    // The encoded query is nested in the `Query` case, as the same tag and version also carry
    // `Abort` messages.
    Bigstring data =
        detail::stream_query(Protocol::Stream_query::Query{to_bigstring(desc.bin_query, q)});
    // The id is drawn here and captured by the handler because it outlives the first response:
    // later updates arrive under it, an abort names it, and the caller receives it.
    Protocol::Query_id::t id = Protocol::Query_id::create();
    return ::nimbic::Rpc::detail::dispatch_raw<V>(
        c, desc.tag, desc.version, std::move(data), id,
        [desc, c, id](const Ivar::t<Rpc_result::t<V>>& slot) -> Connection::response_handler {
            return [desc, c, id, slot](const Protocol::Response::t& r) {
                if (r.data.is_error()) {
                    // Answered once, like a plain call; the connection goes on.
                    Ivar::fill_if_empty(slot, plinth::Result::Error(r.data.error_value()));
                    return ::nimbic::Rpc::detail::decide({Connection::Remove{}});
                }
                // The two checks that follow differ in reach: a message that cannot be decoded
                // gives `Die`, while a decoded error of type `E` is an ordinary answer.
                auto initial = detail::read_initial_message(desc.bin_initial_response,
                                                            desc.bin_error, r.data.ok_value());
                if (initial.is_error()) {
                    return ::nimbic::Rpc::detail::decide({Connection::Die{initial.error_value()}});
                }
                // The server turned the query down with its own error. No stream follows, so no
                // pipe is created and the handler is removed.
                if (initial.ok_value().is_error()) {
                    Ivar::fill_if_empty(slot, plinth::Result::Ok(V(plinth::Result::Error(
                                                  initial.ok_value().error_value()))));
                    return ::nimbic::Rpc::detail::decide({Connection::Remove{}});
                }
                auto [reader, writer] = Pipe::create<U>();
                // Held by shared pointer because the replacement handler and both callbacks below
                // must see the same `finished` flag, and each of them can outlive this function.
                auto call =
                    std::make_shared<detail::call<U>>(detail::call<U>{c, id, false, writer});
                Ivar::fill_if_empty(slot, plinth::Result::Ok(V(plinth::Result::Ok(std::tuple(
                                              id, initial.ok_value().ok_value(), reader)))));
                // Runs whenever the pipe closes, whichever side closed it. With `finished` unset,
                // the close is taken as the caller losing interest, and the server is asked to
                // stop.
                Deferred::upon(Pipe::closed(reader), [desc, call](plinth::unit) {
                    if (!call->finished) {
                        abort(desc, call->connection, call->id);
                    }
                });
                // Closing the connection ends the stream as well. The flag goes first; otherwise
                // closing the pipe would lead the callback above to dispatch an abort on a
                // connection that is shutting down.
                Deferred::upon(Ivar::read(c->close_started), [call](plinth::unit) {
                    call->finished = true;
                    Pipe::close(call->updates);
                });
                // Later responses under this id hold `Stream_response_data`, not an initial
                // message, so they need another handler; leaving this one in place would misread
                // the first update.
                return ::nimbic::Rpc::detail::decide(
                    {Connection::Replace{detail::read_updates(desc.bin_update_response, call)}});
            };
        });
}

// f: (connection state, query, aborted) -> deferred `Ok` (initial response, updates) or `Error`.
template <typename S, typename Q, typename I, typename U, typename E>
Implementation::t<S>
implement(const t<Q, I, U, E>& desc,
          std::function<Deferred::t<plinth::Result::t<std::pair<I, Pipe::Reader::t<U>>, E>>(
              const S&, const Q&, const Deferred::t<plinth::unit>&)>
              f) {
    using Start = Implementation::stream_start;
    // The description and `f` are captured by value, so the implementation does not depend on the
    // arguments of `implement` staying alive.
    return {
        desc.tag, desc.version,
        Implementation::Streaming<S>{[desc, f](const S& s, const Bigstring& data,
                                               const Deferred::t<plinth::unit>& aborted)
                                         -> Rpc_result::t<Deferred::t<Start>> {
            // A query that cannot be decoded is returned as a protocol error, before `f` runs.
            // That is separate from an `E` chosen by `f`, which is encoded below.
            Rpc_result::t<Q> q =
                of_bigstring(desc.bin_query, data, Location::server_streaming_query);
            if (q.is_error()) {
                return plinth::Result::Error(q.error_value());
            }
            return plinth::Result::Ok(Deferred::map(
                f(s, q.ok_value(), aborted),
                [desc](const plinth::Result::t<std::pair<I, Pipe::Reader::t<U>>, E>& r) -> Start {
                    if (r.is_error()) {
                        // The RPC's own error also goes out as an initial message, with index 1.
                        // The `Error` case of `Start` therefore holds encoded bytes, not an `E`.
                        return plinth::Result::Error(detail::initial_message(
                            desc.bin_initial_response, desc.bin_error,
                            plinth::Result::t<I, E>(plinth::Result::Error(r.error_value()))));
                    }
                    const auto& [init, updates] = r.ok_value();
                    return plinth::Result::Ok(std::pair(
                        detail::initial_message(desc.bin_initial_response, desc.bin_error,
                                                plinth::Result::t<I, E>(plinth::Result::Ok(init))),
                        Pipe::map(updates, [desc](const U& u) {
                            // These are the bytes of the update alone; the `Stream_response_data`
                            // case that `read_updates` expects around them is not added here.
                            return Implementation::update_bytes{
                                to_bigstring(desc.bin_update_response, u)};
                        })));
                }));
        }}};
}

// The output carries (g a v).first-threaded pairs: for each v, p = g a v, and the next a is
// p.first. Each write waits for the output's pushback. Closing the output stops the loop and
// closes the input.
template <typename A, typename V, typename P, typename G>
Pipe::Reader::t<P> folding_map(const Pipe::Reader::t<V>& input, A init, G g) {
    auto [out_r, out_w] = Pipe::create<P>();
    // Passes a close upstream. For a state RPC this is how closing the reader of pairs closes the
    // reader of raw updates, which in turn can trigger the abort.
    Deferred::upon(Pipe::closed(out_r), [input](plinth::unit) { Pipe::close_read(input); });
    using Step = Deferred::repeat_or_finished<A, plinth::unit>;
    // The loop runs on its own and the output reader is returned at once; an item is read from the
    // input after the previous pair's write has completed.
    Deferred::dont_wait_for(Deferred::repeat_until_finished<A, plinth::unit>(
        std::move(init), [input, out_w, g](const A& a) -> Deferred::t<Step> {
            return Deferred::bind(Pipe::read(input), [a, out_w, g](const Pipe::read_result<V>& r) {
                const auto* ok = std::get_if<Pipe::Ok<V>>(&r);
                // The output may have been closed while the read was pending. An item that arrives
                // then is discarded without calling `g`, and the loop ends just as it does at the
                // end of the input.
                if (ok == nullptr || Pipe::is_closed(out_w)) {
                    Pipe::close(out_w);
                    return Deferred::return_(
                        Step(Deferred::Finished<plinth::unit>{plinth::unit{}}));
                }
                // With `init` 10 and g(a, v) = (a + v, v), the inputs 1 and 5 give (11, 1) and
                // then (16, 5).
                P p = g(a, ok->value);
                // The accumulator is copied out first, because the next statement moves `p` into
                // the pipe.
                A next = p.first;
                return Deferred::map(Pipe::write(out_w, std::move(p)), [next](plinth::unit) {
                    return Step(Deferred::Repeat<A>{next});
                });
            });
        }));
    return out_r;
}

}  // namespace detail::Streaming_rpc

namespace Pipe_rpc {

namespace Id {
using t = Protocol::Query_id::t;
}

// A pipe RPC is a streaming RPC whose initial response is `unit`; the layers below add that unit
// when serving and drop it when calling.
template <typename Q, typename U, typename E>
using t = nimbic::Rpc::detail::Streaming_rpc::t<Q, plinth::unit, U, E>;

template <typename Q, typename U, typename E>
t<Q, U, E> create(const std::string& name, int64_t version, wirepack::Type_class::t<Q> bin_query,
                  wirepack::Type_class::t<U> bin_response, wirepack::Type_class::t<E> bin_error) {
    // `bin_unit` takes the initial response's place, so the message layout is the same as for a
    // state RPC.
    return nimbic::Rpc::detail::Streaming_rpc::create(
        name, version, bin_query, wirepack::Type_class::bin_unit, bin_response, bin_error);
}

template <typename Q, typename U, typename E>
std::string name(const t<Q, U, E>& rpc) {
    return Protocol::Rpc_tag::to_string(rpc.tag);
}

// Adapts `f`, which returns just a pipe, to the shared `implement`, which expects an initial value
// beside it. The query and the `aborted` deferred pass through unchanged, and an error keeps its
// value.
template <typename S, typename Q, typename U, typename E>
Implementation::t<S> implement(const t<Q, U, E>& rpc,
                               std::function<Deferred::t<plinth::Result::t<Pipe::Reader::t<U>, E>>(
                                   const S&, const Q&, const Deferred::t<plinth::unit>&)>
                                   f) {
    using R = plinth::Result::t<std::pair<plinth::unit, Pipe::Reader::t<U>>, E>;
    return nimbic::Rpc::detail::Streaming_rpc::implement<S>(
        rpc,
        std::function<Deferred::t<R>(const S&, const Q&, const Deferred::t<plinth::unit>&)>(
            [f](const S& s, const Q& q, const Deferred::t<plinth::unit>& aborted) {
                return Deferred::map(
                    f(s, q, aborted), [](const plinth::Result::t<Pipe::Reader::t<U>, E>& r) {
                        return r.is_ok()
                                   ? R(plinth::Result::Ok(std::pair(plinth::unit{}, r.ok_value())))
                                   : R(plinth::Result::Error(r.error_value()));
                    });
            }));
}

template <typename U, typename E>
using dispatch_result =
    plinth::Or_error::t<plinth::Result::t<std::pair<Pipe::Reader::t<U>, Id::t>, E>>;

template <typename Q, typename U, typename E>
Deferred::t<dispatch_result<U, E>> dispatch(const t<Q, U, E>& rpc, const Connection::t& c,
                                            const Q& q) {
    using V = plinth::Result::t<std::pair<Pipe::Reader::t<U>, Id::t>, E>;
    // Both error layers are rebuilt with their values unchanged, because the result type differs
    // although the errors do not.
    return Deferred::map(
        nimbic::Rpc::detail::Streaming_rpc::dispatch(rpc, c, q),
        [](const nimbic::Rpc::detail::Streaming_rpc::dispatch_result<plinth::unit, U, E>& r)
            -> dispatch_result<U, E> {
            if (r.is_error()) {
                return plinth::Result::Error(r.error_value());
            }
            if (r.ok_value().is_error()) {
                return plinth::Result::Ok(V(plinth::Result::Error(r.ok_value().error_value())));
            }
            // The unit is dropped and the order changes from (id, initial, reader) to (reader,
            // id).
            const auto& [id, init, reader] = r.ok_value().ok_value();
            return plinth::Result::Ok(V(plinth::Result::Ok(std::pair(reader, id))));
        });
}

namespace detail {
// What `dispatch_exn` raises for the RPC's own error; callers cannot name it.
class Pipe_rpc_failed : public parenlib::Exception {
public:
    std::string generic_text() const override { return "Rpc.Pipe_rpc.Pipe_rpc_failed"; }
};
}  // namespace detail

template <typename Q, typename U, typename E>
Deferred::t<std::pair<Pipe::Reader::t<U>, Id::t>> dispatch_exn(const t<Q, U, E>& rpc,
                                                               const Connection::t& c, const Q& q) {
    // The two layers raise differently: a protocol error is raised as itself, while the RPC's own
    // error becomes `Pipe_rpc_failed`, which does not carry the `E`. A caller that needs that
    // value has to use `dispatch`.
    return Deferred::map(dispatch(rpc, c, q), [](const dispatch_result<U, E>& r) {
        if (r.is_error()) {
            plinth::Error::raise(r.error_value());
        }
        if (r.ok_value().is_error()) {
            throw detail::Pipe_rpc_failed();
        }
        return r.ok_value().ok_value();
    });
}

// `id` is the one that `dispatch` returned for the stream. Closing the reader also sends an abort,
// as long as the call is not marked finished.
template <typename Q, typename U, typename E>
void abort(const t<Q, U, E>& rpc, const Connection::t& c, Id::t id) {
    nimbic::Rpc::detail::Streaming_rpc::abort(rpc, c, id);
}

}  // namespace Pipe_rpc

namespace State_rpc {

namespace Id {
using t = Protocol::Query_id::t;
}

// Here the initial response is the state `S`; the description is used as it is, which is why
// `implement` needs no adapter.
template <typename Q, typename S, typename U, typename E>
using t = nimbic::Rpc::detail::Streaming_rpc::t<Q, S, U, E>;

template <typename Q, typename S, typename U, typename E>
t<Q, S, U, E> create(const std::string& name, int64_t version, wirepack::Type_class::t<Q> bin_query,
                     wirepack::Type_class::t<S> bin_state, wirepack::Type_class::t<U> bin_update,
                     wirepack::Type_class::t<E> bin_error) {
    return nimbic::Rpc::detail::Streaming_rpc::create(name, version, bin_query, bin_state,
                                                      bin_update, bin_error);
}

template <typename Q, typename S, typename U, typename E>
std::string name(const t<Q, S, U, E>& rpc) {
    return Protocol::Rpc_tag::to_string(rpc.tag);
}

using nimbic::Rpc::detail::Streaming_rpc::implement;

// The updates come as (state, update) pairs, in which the state already includes that update.
template <typename S, typename U, typename E>
using dispatch_result = plinth::Or_error::t<
    plinth::Result::t<std::tuple<S, Pipe::Reader::t<std::pair<S, U>>, Id::t>, E>>;

// The initial state, and each update with the state `update` makes of it and the previous one.
template <typename Q, typename S, typename U, typename E>
Deferred::t<dispatch_result<S, U, E>> dispatch(const t<Q, S, U, E>& rpc, const Connection::t& c,
                                               const Q& q,
                                               std::function<S(const S&, const U&)> update) {
    using V = plinth::Result::t<std::tuple<S, Pipe::Reader::t<std::pair<S, U>>, Id::t>, E>;
    // `update` runs on the caller's side; the server sends bare updates, so the states are right
    // only if `update` applies them as the server means them.
    return Deferred::map(
        nimbic::Rpc::detail::Streaming_rpc::dispatch(rpc, c, q),
        [update](const nimbic::Rpc::detail::Streaming_rpc::dispatch_result<S, U, E>& r)
            -> dispatch_result<S, U, E> {
            if (r.is_error()) {
                return plinth::Result::Error(r.error_value());
            }
            if (r.ok_value().is_error()) {
                return plinth::Result::Ok(V(plinth::Result::Error(r.ok_value().error_value())));
            }
            const auto& [id, init, reader] = r.ok_value().ok_value();
            // The initial state seeds the fold and is also returned on its own, since the first
            // pair already holds the state after the first update. The extra pipe lets the fold
            // wait for a slow consumer, while the raw updates keep gathering in the pipe behind
            // it.
            auto pairs = nimbic::Rpc::detail::Streaming_rpc::folding_map<S, U, std::pair<S, U>>(
                reader, init,
                [update](const S& s, const U& u) { return std::pair(update(s, u), u); });
            return plinth::Result::Ok(V(plinth::Result::Ok(std::tuple(init, pairs, id))));
        });
}

// Ends the stream that `dispatch` opened under `id`. The request gives no result, so the caller
// does not learn here whether it was sent.
template <typename Q, typename S, typename U, typename E>
void abort(const t<Q, S, U, E>& rpc, const Connection::t& c, Id::t id) {
    nimbic::Rpc::detail::Streaming_rpc::abort(rpc, c, id);
}

}  // namespace State_rpc

}  // namespace nimbic::Rpc
