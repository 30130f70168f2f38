/*
 * Runs streaming RPCs, with a pipe of updates or a state and its updates, over two kinds of
 * server. Some cases connect a caller to real implementations and look at what the caller
 * receives; others put a raw peer at the far end, which reads the caller's queries and writes
 * chosen response bytes, so that messages can be wrong or late. Cases are chains of callbacks on
 * deferred values, each step starting once the one before is determined, and a case ends by
 * handing its verdict to end_child. The caller's open_queries table shows whether a stream has
 * been forgotten.
 */
#include "concurrency/extra/rpc/rpc_streaming.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/extra/log/test/eventually.hpp"
#include "concurrency/extra/rpc/test/rpc_test_util.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/pipes/pipe_fold.hpp"
#include "concurrency/unix/io/reader_wirepack.hpp"
#include "concurrency/unix/io/writer_write.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"

namespace nimbic::Rpc {
namespace {

using nimbic::test::check;
using nimbic::test::Child_case;
using nimbic::test::end_child;
using test::Impls;
using test::unit;
namespace P = Protocol;
namespace T = wirepack::Type_class;

using Numbers = Pipe_rpc::t<int64_t, int64_t, std::string>;
using Aborted = Deferred::t<unit>;
using pipe_impl =
    std::function<Deferred::t<plinth::Result::t<Pipe::Reader::t<int64_t>, std::string>>(
        const unit&, const int64_t&, const Aborted&)>;

// "numbers": the query n asks for the updates 1 .. n; a negative n is answered with the
// RPC's own error.
Numbers numbers() {
    // The type classes describe the query, the updates and the RPC's own error, in that order. A
    // call finds its implementation by name and version, which a case below uses to send a query
    // of another type.
    return Pipe_rpc::create("numbers", 1, T::bin_int, T::bin_int, T::bin_string);
}

Deferred::t<plinth::Result::t<Pipe::Reader::t<int64_t>, std::string>> count_to(int64_t n) {
    using R = plinth::Result::t<Pipe::Reader::t<int64_t>, std::string>;
    if (n < 0) {
        return Deferred::return_(R(plinth::Result::Error(std::string("negative"))));
    }
    auto [r, w] = Pipe::create<int64_t>();
    // The updates are queued before there is a reader, and closing afterwards still lets them be
    // read: n = 3 gives 1, 2, 3 and then the end. For n = 0 the loop does not run and the pipe is
    // closed and empty.
    for (int64_t i = 1; i <= n; ++i) {
        Pipe::write_without_pushback(w, i);
    }
    Pipe::close(w);
    return Deferred::return_(R(plinth::Result::Ok(r)));
}

Impls serving(pipe_impl f) {
    return Implementations::create_exn<unit>({Pipe_rpc::implement<unit>(numbers(), f)},
                                             Implementations::Raise{});
}

pipe_impl counting() {
    return [](const unit&, const int64_t& n, const Aborted&) { return count_to(n); };
}

// The caller's connection, to a server of `impls`.
void with_caller(Impls impls, std::function<void(const Connection::t&)> f) {
    // The second connection of the pair is the calling end, which serves nothing itself. f is
    // captured by value because the callback can outlive this function's frame.
    Deferred::upon(test::connected(impls, Implementations::null<unit>()),
                   [f](const std::pair<Connection::t, Connection::t>& p) { f(p.second); });
}

// Determined once the end of an aborted stream, read, has taken its query out.
Deferred::t<unit> aborted_stream_ended(const Connection::t& c) {
    // Closing the caller's pipe does not empty the table by itself; the entry stays until the
    // server's closing message has been read, so this has to be waited for.
    return nimbic::test::eventually(
        [c] { return plinth::Plinth_hashtbl::length(c->open_queries) == 0; },
        "the end of the aborted stream read");
}

std::string text_of_error(const plinth::Error::t& e) {
    return test::error_text(e);
}

// The values of a pipe, once it ends.
Deferred::t<std::vector<int64_t>> all_of(const Pipe::Reader::t<int64_t>& r) {
    return Pipe::to_list(r);
}

const std::vector<Child_case> pipe_cases = {
    {"updates arrive in order, then the end, and the call's entry goes",
     [] {
         with_caller(serving(counting()), [](const Connection::t& c) {
             Deferred::upon(Pipe_rpc::dispatch(numbers(), c, int64_t{5}), [c](const auto& r) {
                 // The outer result holds failures of the RPC layer, the inner one the RPC's
                 // declared error, so a success is unwrapped twice.
                 auto [reader, id] = r.ok_value().ok_value();
                 Deferred::upon(all_of(reader), [c](const std::vector<int64_t>& xs) {
                     check(xs == std::vector<int64_t>{1, 2, 3, 4, 5}, "1 .. 5");
                     // No waiting here: by the time the caller's pipe has ended, its entry must
                     // already be out of the table.
                     end_child(plinth::Plinth_hashtbl::length(c->open_queries) == 0);
                 });
             });
         });
     }},
    {"an implementation returning a closed empty pipe",
     [] {
         with_caller(serving(counting()), [](const Connection::t& c) {
             Deferred::upon(Pipe_rpc::dispatch(numbers(), c, int64_t{0}), [](const auto& r) {
                 Deferred::upon(all_of(r.ok_value().ok_value().first),
                                [](const std::vector<int64_t>& xs) { end_child(xs.empty()); });
             });
         });
     }},
    {"the RPC's own error, and dispatch_exn",
     [] {
         with_caller(serving(counting()), [](const Connection::t& c) {
             Deferred::upon(Pipe_rpc::dispatch(numbers(), c, int64_t{-1}), [c](const auto& r) {
                 check(r.ok_value().is_error() && r.ok_value().error_value() == "negative",
                       "own error");
                 // dispatch_exn turns the same inner error into an exception, and the text
                 // "negative" is not part of it. Monitor::try_with collects the exception into a
                 // result that can be compared.
                 auto tried = Monitor::try_with(
                     [c] { return Pipe_rpc::dispatch_exn(numbers(), c, int64_t{-1}); });
                 Deferred::upon(tried, [c](const auto& x) {
                     check(x.is_error() &&
                               test::exn_text(x.error_value()) == "(Rpc.Pipe_rpc.Pipe_rpc_failed)",
                           test::exn_text(x.error_value()).c_str());
                     end_child(!Connection::is_closed(c));
                 });
             });
         });
     }},
    {"an implementation that raises, and a query that cannot be read",
     [] {
         pipe_impl raising = [](const unit&, const int64_t&, const Aborted&)
             -> Deferred::t<plinth::Result::t<Pipe::Reader::t<int64_t>, std::string>> {
             throw parenlib::Failure("boom");
         };
         with_caller(serving(raising), [](const Connection::t& c) {
             // Both calls go out on one connection before either answer is looked at, so each must
             // get its own error without the other's being lost.
             auto a = Pipe_rpc::dispatch(numbers(), c, int64_t{1});
             // The byte 80 starts no int.
             Pipe_rpc::t<char, int64_t, std::string> char_query =
                 Pipe_rpc::create("numbers", 1, T::bin_char, T::bin_int, T::bin_string);
             // This reaches the int implementation because name and version agree. The char is
             // written as the byte 80, so it is the server's reading of the query that fails,
             // before the implementation could be called.
             auto b = Pipe_rpc::dispatch(char_query, c, '\x80');
             Deferred::upon(Deferred::both(a, b), [](const auto& x) {
                 std::string ea = text_of_error(x.first.error_value());
                 std::string eb = text_of_error(x.second.error_value());
                 check(ea == "(rpc(Uncaught_exn((location\"server-side pipe_rpc "
                             "computation\")(exn(Failure boom)))))",
                       ea.c_str());
                 end_child(eb.starts_with("(rpc(Bin_io_exn((location\"streaming_rpc server-side "
                                          "query un-bin-io'ing\")"));
             });
         });
     }},
};

// An implementation that sends 1, 2, 3, ... until it is aborted, then closes its pipe; `seen`
// tells when it saw the abort.
pipe_impl endless(std::shared_ptr<Ivar::t<unit>> seen) {
    return [seen](const unit&, const int64_t&, const Aborted& aborted) {
        using R = plinth::Result::t<Pipe::Reader::t<int64_t>, std::string>;
        auto [r, w] = Pipe::create<int64_t>();
        auto next = std::make_shared<int64_t>(0);
        // The counter is shared because the callback runs many times and must continue from its
        // last value. Ticks stop once aborted is determined; the check on the pipe covers a tick
        // that finds it already closed.
        Clock::every(0.001,
                     [w, next] {
                         if (!Pipe::is_closed(w)) {
                             Pipe::write_without_pushback(w, ++*next);
                         }
                     },
                     {.stop = aborted});
        Deferred::upon(aborted, [w, seen](unit) {
            Pipe::close(w);
            // The server may run this implementation for more than one call with the same ivar,
            // and filling a full one would raise.
            Ivar::fill_if_empty(*seen, unit{});
        });
        return Deferred::return_(R(plinth::Result::Ok(r)));
    };
}

// Plays the server's part: a response belongs to the query whose id it carries, so further
// responses with the same id are further messages of one stream.
void respond(const test::ends& peer, P::Query_id::t id, P::Rpc_result::t<Bigstring> data) {
    Writer::write_wirepack(peer.w, P::Message::Bin_io::bin_writer_t,
                           P::Message::t(P::Message::Response{{id, std::move(data)}}));
}
void respond_bytes(const test::ends& peer, P::Query_id::t id, const std::string& hex) {
    respond(peer, id, plinth::Result::Ok(test::bytes(hex)));
}

const std::vector<Child_case> abort_cases = {
    {"an abort by the caller: its bytes, and updates after it are dropped",
     [] {
         Monitor::t m = Monitor::create({.name = "test"});
         test::with_raw_peer(m, [](const Connection::t& c, const test::ends& peer) {
             auto call = Pipe_rpc::dispatch(numbers(), c, int64_t{5});
             Deferred::upon(test::read_query(peer), [c, peer, call](const P::Query::t& q) {
                 check(test::hex(q.data) == "D1 F5 2F E2 01 05", "the stream query");
                 // The first response answers the call and yields the pipe; the second brings one
                 // update, which the read below waits for so that the stream is known to be
                 // running before it is aborted.
                 respond_bytes(peer, q.id, "00 00 00");
                 respond_bytes(peer, q.id, "79 8A 00 00 01 01");
                 Deferred::upon(call, [c, peer, q](const auto& r) {
                     auto reader = r.ok_value().ok_value().first;
                     Deferred::upon(Pipe::read(reader), [c, peer, q, reader](const auto&) {
                         Pipe::close_read(reader);
                         Deferred::upon(test::read_query(peer), [c, peer, q](const P::Query::t& a) {
                             // Closing the reader made the caller send this. The abort is a query
                             // of its own that repeats the id, name and version of the call, which
                             // is how it names the stream to stop.
                             check(test::hex(a.data) == "21 77 4E 5C" && a.id == q.id &&
                                       a.tag == "numbers" && a.version == 1,
                                   "the abort");
                             // Stands for an update already on its way when the abort was sent.
                             // The caller must drop it and stay connected; the response after it
                             // ends the stream and lets the entry go.
                             respond_bytes(peer, q.id, "79 8A 00 00 01 02");
                             respond_bytes(peer, q.id, "39 79 69 00");
                             Deferred::upon(aborted_stream_ended(c),
                                            [c](unit) { end_child(!Connection::is_closed(c)); });
                         });
                     });
                 });
             });
         });
     }},
    {"the server sees the abort; a closing connection ends the stream",
     [] {
         // There is one ivar for each server, so that the two ways of ending a stream are told
         // apart: the first caller closes its reader, the second its connection.
         auto seen = std::make_shared<Ivar::t<unit>>(Ivar::create<unit>());
         auto seen2 = std::make_shared<Ivar::t<unit>>(Ivar::create<unit>());
         Deferred::upon(
             Deferred::both(
                 test::connected(serving(endless(seen)), Implementations::null<unit>()),
                 test::connected(serving(endless(seen2)), Implementations::null<unit>(),
                                 // The server's writes may fail once the caller has gone.
                                 test::listened())),
             [seen, seen2](const auto& pp) {
                 Connection::t c = pp.first.second;
                 Connection::t c2 = pp.second.second;
                 Deferred::upon(
                     Deferred::both(Pipe_rpc::dispatch(numbers(), c, int64_t{0}),
                                    Pipe_rpc::dispatch(numbers(), c2, int64_t{0})),
                     [c, c2, seen, seen2](const auto& rs) {
                         auto reader = rs.first.ok_value().ok_value().first;
                         auto reader2 = rs.second.ok_value().ok_value().first;
                         Deferred::upon(Pipe::read(reader), [c, c2, reader, reader2, seen,
                                                             seen2](const auto&) {
                             Pipe::close_read(reader);
                             Deferred::dont_wait_for(Connection::close(c2));
                             // Three events must happen: the first server sees the abort, the
                             // second caller's pipe is closed with its connection, and the second
                             // server's aborted is determined too. The verdict is plain true
                             // because getting there is the proof.
                             Deferred::upon(
                                 Deferred::both(Ivar::read(*seen), Pipe::closed(reader2)),
                                 [seen2](const auto&) {
                                     Deferred::upon(Ivar::read(*seen2),
                                                    [](unit) { end_child(true); });
                                 });
                         });
                     });
             });
     }},
};

TEST(RpcStreaming, Aborts) {
    nimbic::test::expect_child_cases(abort_cases);
}

using Sums = State_rpc::t<int64_t, int64_t, int64_t, std::string>;
using state_impl = std::function<
    Deferred::t<plinth::Result::t<std::pair<int64_t, Pipe::Reader::t<int64_t>>, std::string>>(
        const unit&, const int64_t&, const Aborted&)>;

// "sums": the initial state 0 and the updates 1 .. n, or, for n = 0, updates until aborted.
Sums sums() {
    return State_rpc::create("sums", 1, T::bin_int, T::bin_int, T::bin_int, T::bin_string);
}
Impls serving_sums(std::shared_ptr<Ivar::t<unit>> aborted_seen) {
    state_impl f = [aborted_seen](const unit& s, const int64_t& n, const Aborted& aborted) {
        using R = plinth::Result::t<std::pair<int64_t, Pipe::Reader::t<int64_t>>, std::string>;
        // Only a positive n reaches count_to, so its error for negative numbers cannot arise and
        // ok_value() below has a value to give. Zero and negative n both take the endless stream,
        // which is the one that fills aborted_seen.
        auto updates = n > 0 ? count_to(n) : endless(aborted_seen)(s, n, aborted);
        return Deferred::map(updates,
                             [](const plinth::Result::t<Pipe::Reader::t<int64_t>, std::string>& r) {
                                 return R(plinth::Result::Ok(std::pair(int64_t{0}, r.ok_value())));
                             });
    };
    return Implementations::create_exn<unit>({State_rpc::implement<unit>(sums(), f)},
                                             Implementations::Raise{});
}
// Folds an update into the state. It is given to dispatch, so the caller works out the states;
// after the initial state the server sends just the updates.
std::function<int64_t(const int64_t&, const int64_t&)> add() {
    return [](const int64_t& a, const int64_t& b) { return a + b; };
}

const std::vector<Child_case> state_cases = {
    {"a state RPC gives the initial state and (state, update) pairs",
     [] {
         auto seen = std::make_shared<Ivar::t<unit>>(Ivar::create<unit>());
         with_caller(serving_sums(seen), [](const Connection::t& c) {
             Deferred::upon(State_rpc::dispatch(sums(), c, int64_t{3}, add()), [](const auto& r) {
                 const auto& [init, pairs, id] = r.ok_value().ok_value();
                 check(init == 0, "initial state 0");
                 Deferred::upon(Pipe::to_list(pairs),
                                [](const std::vector<std::pair<int64_t, int64_t>>& ps) {
                                    // A pair holds the state after its update, then the update: 0
                                    // + 1 = 1, 1 + 2 = 3, 3 + 3 = 6. The initial state has no pair
                                    // of its own.
                                    end_child(ps == std::vector<std::pair<int64_t, int64_t>>{
                                                        {1, 1}, {3, 2}, {6, 3}});
                                });
             });
         });
     }},
    {"closing the pipe of pairs aborts the stream",
     [] {
         auto seen = std::make_shared<Ivar::t<unit>>(Ivar::create<unit>());
         with_caller(serving_sums(seen), [seen](const Connection::t& c) {
             Deferred::upon(
                 State_rpc::dispatch(sums(), c, int64_t{0}, add()), [seen, c](const auto& r) {
                     auto pairs = std::get<1>(r.ok_value().ok_value());
                     // Closing the pipe of pairs must carry back to the stream of updates. The
                     // server's abort is awaited first, and then the caller's entry has to go
                     // while the connection stays open.
                     Deferred::upon(Pipe::read(pairs), [seen, c, pairs](const auto&) {
                         Pipe::close_read(pairs);
                         Deferred::upon(Ivar::read(*seen), [c](unit) {
                             Deferred::upon(aborted_stream_ended(c),
                                            [c](unit) { end_child(!Connection::is_closed(c)); });
                         });
                     });
                 });
         });
     }},
};

TEST(RpcStreaming, StateRpcs) {
    nimbic::test::expect_child_cases(state_cases);
}

// A raw server answers the first query with `first`; then `then` runs.
void raw_answer(
    const std::string& first_hex, bool as_error,
    std::function<void(const Connection::t&, const test::ends&, P::Query_id::t,
                       const Deferred::t<Pipe_rpc::dispatch_result<int64_t, std::string>>&,
                       const Deferred::t<std::exception_ptr>&)>
        then) {
    Monitor::t m = test::listened();
    // Asked for before the connection is made, so that an error reaching the monitor at a later
    // step is caught.
    Deferred::t<std::exception_ptr> first_error = Monitor::error(m);
    test::with_raw_peer(m, [first_hex, as_error, then, first_error](const Connection::t& c,
                                                                    const test::ends& peer) {
        auto call = Pipe_rpc::dispatch(numbers(), c, int64_t{1});
        Deferred::upon(test::read_query(peer), [c, peer, call, first_hex, as_error, then,
                                                first_error](const P::Query::t& q) {
            // An error response carries no bytes, so first_hex is unused when as_error is set.
            if (as_error) {
                respond(peer, q.id,
                        plinth::Result::Error(P::Rpc_error::t(
                            P::Rpc_error::Uncaught_exn{parenlib::Sexp::atom("x")})));
            } else {
                respond_bytes(peer, q.id, first_hex);
            }
            // The response has been written but the caller may not have read it yet, so then has
            // to wait on call rather than look into it.
            then(c, peer, q.id, call, first_error);
        });
    });
}

const std::vector<Child_case> raw_cases = {
    {"a first response that is an error answers the call once; the connection goes on",
     [] {
         raw_answer("", true,
                    [](const Connection::t& c, const test::ends&, P::Query_id::t, const auto& call,
                       const auto&) {
                        Deferred::upon(call, [c](const auto& r) {
                            check(text_of_error(r.error_value()) == "(rpc(Uncaught_exn x))",
                                  "the error");
                            // The pause gives a late closing time to show; checked at once, the
                            // case could pass too early.
                            Deferred::upon(Clock::after(0.05), [c](unit) {
                                end_child(!Connection::is_closed(c) &&
                                          plinth::Plinth_hashtbl::length(c->open_queries) == 0);
                            });
                        });
                    });
     }},
    {"an initial message that cannot be read closes the connection",
     [] {
         raw_answer(
             "05", false,
             [](const Connection::t& c, const test::ends&, P::Query_id::t, const auto& call,
                const auto& first_error) {
                 // The failure must appear in two places, as the result of the call and as an
                 // error in the monitor, and the case waits for both before looking at the
                 // connection.
                 Deferred::upon(Deferred::both(call, first_error), [c](const auto& x) {
                     std::string e = text_of_error(x.first.error_value());
                     check(e.starts_with("(rpc(Bin_io_exn((location\"client-side streaming_rpc "
                                         "initial_response un-bin-io'ing\")"),
                           e.c_str());
                     end_child(Connection::is_closed(c));
                 });
             });
     }},
    {"an update that cannot be read ends the pipe and closes the connection",
     [] {
         raw_answer(
             "00 00 00", false,
             [](const Connection::t& c, const test::ends& peer, P::Query_id::t id, const auto& call,
                const auto& first_error) {
                 // The update follows the good first response without waiting for the call. Its
                 // value is the byte 80, which starts no int, so the call itself succeeds and the
                 // failure shows only in the stream.
                 respond_bytes(peer, id, "79 8A 00 00 01 80");
                 Deferred::upon(call, [c, first_error](const auto& r) {
                     auto reader = r.ok_value().ok_value().first;
                     // The peer sends no end of stream, so to_list finishes only because the
                     // unreadable update closes the pipe. The list is empty because that update is
                     // not delivered.
                     Deferred::upon(
                         Deferred::both(Pipe::to_list(reader), first_error), [c](const auto& x) {
                             std::string e = test::exn_text(x.second);
                             check(e.find("client-side streaming_rpc response un-bin-io'ing") !=
                                       std::string::npos,
                                   e.c_str());
                             end_child(x.first.empty() && Connection::is_closed(c));
                         });
                 });
             });
     }},
};

TEST(RpcStreaming, FirstResponsesAndUnreadableUpdates) {
    nimbic::test::expect_child_cases(raw_cases);
}

TEST(RpcStreaming, PipeRpcs) {
    nimbic::test::expect_child_cases(pipe_cases);
}

}  // namespace
}  // namespace nimbic::Rpc
