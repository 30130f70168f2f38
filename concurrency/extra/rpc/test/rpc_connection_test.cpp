/*
 * Tests an RPC connection from handshake to close: replies and errors for dispatched queries,
 * policies for unknown RPCs, closing, heartbeats and serving over TCP. A test hands a table of
 * named jobs to expect_child_cases, or for heartbeats to EXPECT_EXIT; a job chains its steps with
 * Deferred::upon and passes its verdict to end_child. The other end of the connection is a second
 * connection in the same process or a raw peer that writes chosen bytes. State shared between
 * callbacks is held by shared_ptr or captured by copy, because the callbacks run after the job's
 * first function has returned. Errors are compared as printed S-expressions, so a change in the
 * printed form fails these tests.
 */
#include "concurrency/extra/rpc/rpc_connection.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "concurrency/extra/rpc/rpc_plain.hpp"
#include "concurrency/extra/rpc/test/rpc_test_util.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/io/reader_wirepack.hpp"
#include "concurrency/unix/io/writer_write.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"

namespace nimbic::Rpc {
namespace {

using nimbic::test::check;
using nimbic::test::Child_case;
using nimbic::test::end_child;
using test::Impls;
using test::unit;
namespace P = Protocol;
using string_result = plinth::Or_error::t<std::string>;

// The text of a dispatch's result: the value, or the error's S-expression.
std::string text_of(const string_result& r) {
    // Both outcomes become one string, so a case checks success and failure with the same
    // comparison, and an unexpected error shows its own text in the failed check.
    return r.is_ok() ? r.ok_value() : test::error_text(r.error_value());
}

// Sends q to the echo RPC and maps the result through text_of, so a failed dispatch is a string to
// compare and not something the callback has to unwrap.
Deferred::t<std::string> dispatch_text(const Connection::t& c, const std::string& q) {
    return Deferred::map(Rpc::dispatch(test::echo(), c, q), text_of);
}

// An exception prints with its constructor, so the error that a dispatcher sees through text_of as
// (rpc(Unknown_query_id 424242)) reads (rpc.Rpc_error.Rpc(Unknown_query_id 424242)) when it comes
// out of a monitor.
std::string first_error(const std::exception_ptr& e) {
    return test::exn_text(e);
}

// The peer's header, and what the handshake gives.
struct handshake_case {
    const char* name;
    std::optional<Header::t> peer;  // none: the peer closes at once
    // Either "ok" or the full text of the exception, compared exactly.
    std::string expected;
};

// Turns the table into jobs that write the peer's header by hand into one end of a socket pair and
// run Connection::create on the other. The two headers that succeed contain 1 and the ones that
// fail do not; [5; 1; 1] adds a higher number in front and a duplicate, neither of which may
// matter.
std::vector<Child_case> handshake_cases() {
    const std::vector<handshake_case> cases = {
        {"[]", Header::t{}, "(rpc.Handshake_error.Handshake_error Negotiation_failed)"},
        {"[2]", Header::t{2}, "(rpc.Handshake_error.Handshake_error Negotiation_failed)"},
        {"[0; 3]", Header::t{0, 3}, "(rpc.Handshake_error.Handshake_error Negotiation_failed)"},
        {"[5; 1; 1]", Header::t{5, 1, 1}, "ok"},
        {"[1; 2]", Header::t{1, 2}, "ok"},
        {"end of stream", std::nullopt, "(rpc.Handshake_error.Handshake_error Eof)"},
    };
    std::vector<Child_case> out;
    for (const auto& c : cases) {
        // The row is captured by copy: the local table is destroyed when this function returns,
        // before the job runs.
        out.push_back({c.name, [c] {
                           auto [ea, eb] = test::socket_pair();
                           if (c.peer) {
                               // Only the header is sent and nothing reads at this end, so the
                               // result depends on the connection's own side of the negotiation.
                               Writer::write_wirepack(eb.w, Header::bin_t.writer, *c.peer);
                           } else {
                               // The peer stops sending but still takes our header, so the
                               // handshake meets the end of the stream and nothing else.
                               ::shutdown(plinth::Plinth_unix::File_descr::to_int(
                                              Fd::file_descr_exn(Reader::fd(eb.r))),
                                          SHUT_WR);
                           }
                           Deferred::upon(Connection::create(ea.r, ea.w, unit{}),
                                          // The peer's ends stay open until the handshake
                                          // is over.
                                          [c, ea, eb](const Connection::create_result& r) {
                                              std::string got =
                                                  r.is_ok() ? "ok"
                                                            : test::exn_text(r.error_value());
                                              check(got == c.expected, got.c_str());
                                              // A failed handshake must leave the reader and
                                              // writer it was given open, since they still belong
                                              // to the caller; on success this is not looked at.
                                              end_child(r.is_ok() || (!Reader::is_closed(ea.r) &&
                                                                      !Writer::is_closed(ea.w)));
                                          });
                       }});
    }
    return out;
}

TEST(RpcConnection, HandshakeTable) {
    nimbic::test::expect_child_cases(handshake_cases());
}

// Implementations of the echo RPC that raise, at once or later.
Impls raising(bool at_once) {
    using F = std::function<Deferred::t<std::string>(const unit&, const std::string&)>;
    F f = [at_once](const unit&, const std::string&) -> Deferred::t<std::string> {
        // Thrown from the body of the implementation, before it has returned a Deferred.
        if (at_once) {
            throw parenlib::Failure("boom");
        }
        // Here the implementation returns normally and the exception comes out of the map
        // callback, so catching around the call alone would not turn it into an answer.
        return Deferred::map(Deferred::unit_(),
                             [](unit) -> std::string { throw parenlib::Failure("later"); });
    };
    return Implementations::create_exn<unit>({Rpc::implement<unit>(test::echo(), f)},
                                             Implementations::Raise{});
}

// Jobs with two real connections in one process. In the pair from test::connected, first is the
// server, built from the first argument, and second is the caller, which implements nothing;
// queries therefore go out on p.second.
const std::vector<Child_case> dispatch_cases = {
    {"a query is answered, and its entry goes",
     [] {
         Deferred::upon(
             test::connected(test::echo_server(), Implementations::null<unit>()),
             [](const std::pair<Connection::t, Connection::t>& p) {
                 Connection::t caller = p.second;
                 Deferred::upon(dispatch_text(caller, "hi"), [caller](const std::string& s) {
                     check(s == "hi!", s.c_str());
                     // The entry must be gone by the time the dispatcher learns the answer; one
                     // left behind would be answered again when the connection closes.
                     end_child(plinth::Plinth_hashtbl::length(caller->open_queries) == 0);
                 });
             });
     }},
    {"an implementation that raises at once or later answers Uncaught_exn",
     [] {
         // Two separate connections, one per way of raising: pp.first has the implementation that
         // raises at once and pp.second the one that raises later, and .second of either is its
         // caller.
         Deferred::upon(
             Deferred::both(test::connected(raising(true), Implementations::null<unit>()),
                            test::connected(raising(false), Implementations::null<unit>())),
             [](const auto& pp) {
                 Deferred::upon(Deferred::both(dispatch_text(pp.first.second, "x"),
                                               dispatch_text(pp.second.second, "x")),
                                [](const std::pair<std::string, std::string>& s) {
                                    // The location is the same for both ways of raising, so a
                                    // caller cannot tell them apart except by the exception
                                    // itself.
                                    check(s.first == "(rpc(Uncaught_exn((location\"server-side rpc "
                                                     "computation\")(exn(Failure boom)))))",
                                          s.first.c_str());
                                    end_child(s.second ==
                                              "(rpc(Uncaught_exn((location\"server-side rpc "
                                              "computation\")(exn(Failure later)))))");
                                });
             });
     }},
    {"a query that cannot be read, and a response that cannot be read",
     [] {
         // Uses the name and version of the echo RPC, so the server finds its implementation, but
         // sends an integer where that implementation reads a string.
         Rpc::t<int64_t, std::string> int_query = Rpc::create(
             "echo", 1, wirepack::Type_class::bin_int, wirepack::Type_class::bin_string);
         // The reverse mismatch: the query is a proper string, so the server answers, and the
         // caller then fails to read the string response as a bool.
         Rpc::t<std::string, bool> int_response = Rpc::create(
             "echo", 1, wirepack::Type_class::bin_string, wirepack::Type_class::bin_bool);
         Deferred::upon(
             test::connected(test::echo_server(), Implementations::null<unit>()),
             [int_query, int_response](const std::pair<Connection::t, Connection::t>& p) {
                 // 200 is the bytes FE C8 00, a string of 200 bytes that the query lacks; "x!" is
                 // the bytes 02 78 21, and 02 is no bool.
                 auto q = Rpc::dispatch(int_query, p.second, int64_t{200});
                 // Sent on the same connection right after the unreadable query, so this also
                 // needs the server to go on serving after the first failure.
                 auto r = Rpc::dispatch(int_response, p.second, std::string("x"));
                 Deferred::upon(Deferred::both(q, r), [](const auto& x) {
                     std::string a = test::error_text(x.first.error_value());
                     std::string b = test::error_text(x.second.error_value());
                     // The location tells which side failed to read: the server reports the bad
                     // query back to the caller, while the bad response below is found by the
                     // caller itself. Only the start is compared, because the rest is the text of
                     // the decoding exception.
                     check(a.starts_with("(rpc(Bin_io_exn((location\"server-side rpc query "
                                         "un-bin-io'ing\")(exn"),
                           a.c_str());
                     check(b.starts_with("(rpc(Bin_io_exn((location\"client-side rpc response "
                                         "un-bin-io'ing\")(exn"),
                           b.c_str());
                     end_child(true);
                 });
             });
     }},
    {"a slow query does not hold back a later one",
     [] {
         // The slow implementation answers when this ivar is filled. The server runs in the same
         // process, so the job decides the moment itself and needs no timing.
         auto release = std::make_shared<Ivar::t<std::string>>(Ivar::create<std::string>());
         Rpc::t<std::string, std::string> slow = Rpc::create(
             "slow", 1, wirepack::Type_class::bin_string, wirepack::Type_class::bin_string);
         // The echo given here returns the query unchanged, unlike the one in echo_server, which
         // adds "!"; hence "b" is answered by "b" below.
         Impls impls = Implementations::create_exn<unit>(
             {Rpc::implement<unit>(
                  slow,
                  std::function<Deferred::t<std::string>(const unit&, const std::string&)>(
                      [release](const unit&, const std::string&) { return Ivar::read(*release); })),
              Rpc::implement<unit>(
                  test::echo(),
                  std::function<Deferred::t<std::string>(const unit&, const std::string&)>(
                      [](const unit&, const std::string& q) { return Deferred::return_(q); }))},
             Implementations::Raise{});
         Deferred::upon(
             test::connected(impls, Implementations::null<unit>()),
             [slow, release](const std::pair<Connection::t, Connection::t>& p) {
                 // Dispatched first on the same connection, so a server that handled queries
                 // strictly one after the other would never reach "b", and the job would wait for
                 // ever.
                 auto s = Rpc::dispatch(slow, p.second, std::string("a"));
                 Deferred::upon(dispatch_text(p.second, "b"), [s, release](const std::string& b) {
                     // Having the answer to "b" while s is still undetermined shows that the later
                     // query overtook the earlier one.
                     check(b == "b" && !Deferred::is_determined(s), "b first");
                     // Filled only after that check; the slow query must then still get its own
                     // answer, "a".
                     Ivar::fill(*release, "a");
                     Deferred::upon(s,
                                    [](const string_result& a) { end_child(text_of(a) == "a"); });
                 });
             });
     }},
    {"dispatch after close is refused and writes nothing",
     [] {
         Deferred::upon(
             test::connected(test::echo_server(), Implementations::null<unit>()),
             [](const std::pair<Connection::t, Connection::t>& p) {
                 Connection::t c = p.second;
                 // Kept undetermined for now: the checks that follow run in the same step as the
                 // close, before it has had a chance to finish.
                 Deferred::t<unit> closed = Connection::close(c);
                 check(Connection::is_closed(c), "closed at once");
                 // Compares the underlying pointers: a second close must hand back the very
                 // Deferred of the first and not start another close.
                 check(Connection::close(c).raw.get() == closed.raw.get(), "same close");
                 int64_t before = Connection::bytes_to_write(c);
                 // Taken to measure how many ids the refused dispatch consumes. If this id is 5,
                 // the dispatch takes 6 and the next create gives 7, which is id + 2; a dispatch
                 // that took no id would give 6.
                 P::Query_id::t id = P::Query_id::create();
                 Deferred::t<string_result> r = Rpc::dispatch(test::echo(), c, std::string("x"));
                 // Compared before control returns to the scheduler, so a query that was queued
                 // and not yet sent would show up in the count.
                 check(Connection::bytes_to_write(c) == before, "nothing written");
                 check(P::Query_id::create() == id + 2, "an id used up");
                 Deferred::upon(Deferred::both(r, closed), [c](const auto& x) {
                     check(text_of(x.first) == "(rpc Connection_closed)", "Connection_closed");
                     // Looked at only after closed is determined: is_closed(c) is true from the
                     // start of the close, but the reader and writer need to be closed only when
                     // it has finished.
                     end_child(Reader::is_closed(c->reader) && Writer::is_closed(c->writer));
                 });
             });
     }},
};

TEST(RpcConnection, DispatchAndResponses) {
    nimbic::test::expect_child_cases(dispatch_cases);
}

// The server's connection is made in monitor m; the caller dispatches an RPC the server does
// not implement.
void unknown_rpc_case(
    Implementations::on_unknown_rpc policy,
    std::function<void(const Monitor::t&, const Deferred::t<std::exception_ptr>&)> then) {
    // Collects what the server's connection raises. The policies differ in what m sees, while the
    // caller gets the same Unimplemented_rpc answer under each of them.
    Monitor::t m = test::listened();
    // Requested before the connections are made, so it is already waiting when the server meets
    // the unknown RPC.
    Deferred::t<std::exception_ptr> first = Monitor::error(m);
    Deferred::upon(
        test::connected(test::echo_server(std::move(policy)), Implementations::null<unit>(), m),
        [m, then, first](const std::pair<Connection::t, Connection::t>& p) {
            Rpc::t<std::string, std::string> nope = Rpc::create(
                "nope", 3, wirepack::Type_class::bin_string, wirepack::Type_class::bin_string);
            Connection::t server = p.first;
            Deferred::upon(Rpc::dispatch(nope, p.second, std::string("x")),
                           [m, then, server, first](const string_result& r) {
                               check(text_of(r) == "(rpc(Unimplemented_rpc nope(Version 3)))",
                                     text_of(r).c_str());
                               // Waiting here makes the closing part of the test: under a policy
                               // that left the server's connection open, then would not be called
                               // and the case could not end.
                               Deferred::upon(Connection::close_finished(server),
                                              [m, then, first](unit) { then(m, first); });
                           });
        });
}

// One case per policy. The job passes the policy and a check, which unknown_rpc_case calls with
// the server's monitor and its first error once the server's connection has closed.
const std::vector<Child_case> policy_cases = {
    {"Raise: the error reaches the server's creator",
     [] {
         unknown_rpc_case(Implementations::Raise{}, [](const Monitor::t&, const auto& first) {
             // Waits for the error and does not test has_seen_error, so the order in which the
             // close finishes and the error reaches the monitor does not matter.
             Deferred::upon(first, [](const std::exception_ptr& e) {
                 end_child(first_error(e) ==
                           "(rpc.Rpc_error.Rpc(Unimplemented_rpc nope(Version 3)))");
             });
         });
     }},
    {"Ignore: the server closes without an error",
     [] {
         unknown_rpc_case(Implementations::Ignore{}, [](const Monitor::t& m, const auto&) {
             // Absence cannot be waited for, so the job allows 0.05 s for an error that arrives
             // after the close and then looks at the monitor.
             Deferred::upon(Clock::after(0.05),
                            [m](unit) { end_child(!Monitor::has_seen_error(m)); });
         });
     }},
    {"Call: f gets the name and version",
     [] {
         // Shared by the policy's callback, which writes it, and the final check, which reads it.
         // It stays empty if the callback is not called, and the comparison with "nope 3" then
         // fails.
         auto seen = std::make_shared<std::string>();
         unknown_rpc_case(Implementations::Call{[seen](const std::string& name, int64_t v) {
                              *seen = name + " " + std::to_string(v);
                          }},
                          [seen](const Monitor::t& m, const auto&) {
                              end_child(*seen == "nope 3" && !Monitor::has_seen_error(m));
                          });
     }},
};

TEST(RpcConnection, UnknownRpcPolicies) {
    nimbic::test::expect_child_cases(policy_cases);
}

// A response handler that counts its calls and answers with `d`.
Connection::response_handler counting(std::shared_ptr<int> calls, Connection::decision d) {
    // The decision is returned already determined, so the connection has nothing to wait for
    // between responses; the ResponsesReadTogether test covers a decision that comes late.
    return [calls, d](const P::Response::t&) {
        ++*calls;
        return Deferred::return_(d);
    };
}

// Lets a test choose the query id, where Rpc::dispatch takes the next one from Query_id::create,
// so that a handwritten response can name it. The payload can be empty because the raw peer
// decodes no queries.
P::Query::t raw_query(P::Query_id::t id) {
    return {"echo", 1, id, P::Bigstring(0)};
}

// The frame of a response to query `id`, length field included.
std::string response_frame(P::Query_id::t id) {
    P::Message::t m = P::Message::Response{{id, plinth::Result::Ok(P::Bigstring(0))}};
    P::Bigstring b =
        wirepack::Utils::bin_dump(P::Message::Bin_io::bin_writer_t, m, {.header = true});
    // Returned as a string so that tests can join several frames into one write or cut one at a
    // chosen byte.
    return parenlib::Bigstring::sub_string(b, 0, b.length());
}

// In these jobs c is a real connection and peer is the bare other end of its stream, so the test
// decides which responses c receives and in what order. The monitor m receives the errors that c
// raises to its creator.
const std::vector<Child_case> closing_cases = {
    {"a response for an unknown id fails every open query",
     [] {
         Monitor::t m = test::listened();
         test::with_raw_peer(m, [m](const Connection::t& c, const test::ends& peer) {
             Deferred::t<string_result> open = Rpc::dispatch(test::echo(), c, std::string("x"));
             // No query was dispatched under 424242. The connection cannot tell whose response
             // this is, so it gives up as a whole and does not just drop the message.
             Writer::write_wirepack(peer.w, P::Message::Bin_io::bin_writer_t,
                                    P::Message::t(P::Message::Response{
                                        {424242, plinth::Result::Ok(P::Bigstring(0))}}));
             // One failure has two audiences: the dispatcher of the innocent open query gets it as
             // its result, and the creator of the connection gets it through m. Both must name the
             // id.
             Deferred::upon(Deferred::both(open, Monitor::error(m)), [c](const auto& x) {
                 check(text_of(x.first) == "(rpc(Unknown_query_id 424242))",
                       text_of(x.first).c_str());
                 check(first_error(x.second) == "(rpc.Rpc_error.Rpc(Unknown_query_id 424242))",
                       "the creator's error");
                 end_child(Connection::is_closed(c) &&
                           plinth::Plinth_hashtbl::length(c->open_queries) == 0);
             });
         });
     }},
    {"Die closes the connection and every open query, this one included, gets the error",
     [] {
         Monitor::t m = test::listened();
         test::with_raw_peer(m, [m](const Connection::t& c, const test::ends& peer) {
             auto dying = std::make_shared<int>(0);
             auto other = std::make_shared<int>(0);
             P::Rpc_error::t e = P::Rpc_error::Write_error{parenlib::Sexp::atom("x")};
             // This is the query that gets a response; its handler answers Die with the error e,
             // which must reach the monitor.
             check(Connection::dispatch(c, raw_query(1001), counting(dying, {Connection::Die{e}}))
                       .is_ok(),
                   "sent");
             // This query gets no response from the peer, so a call to its handler can only come
             // from the close.
             check(Connection::dispatch(c, raw_query(1002), counting(other, {Connection::Keep{}}))
                       .is_ok(),
                   "sent");
             Writer::write_wirepack(
                 peer.w, P::Message::Bin_io::bin_writer_t,
                 P::Message::t(P::Message::Response{{1001, plinth::Result::Ok(P::Bigstring(0))}}));
             Deferred::upon(Monitor::error(m), [c, dying, other](const std::exception_ptr& x) {
                 check(first_error(x) == "(rpc.Rpc_error.Rpc(Write_error x))", "the error");
                 // The dying handler runs twice: once for the response to 1001 and once more when
                 // the close answers the open queries, 1001 still among them. The other handler
                 // runs once, for the close.
                 end_child(*dying == 2 && *other == 1 && Connection::is_closed(c));
             });
         });
     }},
    {"a clean close answers each open query once with Connection_closed",
     [] {
         Monitor::t m = test::listened();
         test::with_raw_peer(m, [m](const Connection::t& c, const test::ends&) {
             auto calls = std::make_shared<int>(0);
             // The handler answers Keep, which would leave the entry in the table after an
             // ordinary response; during a close it must not lead to a second call.
             check(Connection::dispatch(c, raw_query(7), counting(calls, {Connection::Keep{}}))
                       .is_ok(),
                   "sent");
             Deferred::t<string_result> open = Rpc::dispatch(test::echo(), c, std::string("x"));
             // Covers both ways of waiting for an answer: the Deferred from Rpc::dispatch gets the
             // error as its result, and the raw handler is counted. A close that the caller asked
             // for raises nothing to m.
             Deferred::upon(Deferred::both(open, Connection::close(c)), [m, calls](const auto& x) {
                 check(text_of(x.first) == "(rpc Connection_closed)", "answered");
                 end_child(*calls == 1 && !Monitor::has_seen_error(m));
             });
         });
     }},
    {"a response handler that closes its connection or dispatches more keeps running, and "
     "is one object from call to call",
     [] {
         Monitor::t m = test::listened();
         test::with_raw_peer(m, [m](const Connection::t& c, const test::ends& peer) {
             auto seen = std::make_shared<std::vector<std::string>>();
             // Dispatches enough queries to grow the table, then answers the next response.
             Connection::response_handler grows = [c, seen, n = 0](const P::Response::t&) mutable {
                 // Runs on the first call only, while n is 0, and adds 100 entries (ids 100 to
                 // 199) to the table that also holds this handler. If growing the table moved or
                 // freed the running handler, its captures would be gone for the lines below.
                 for (P::Query_id::t id = 100; id < 200 && n == 0; ++id) {
                     (void)Connection::dispatch(
                         c, raw_query(id),
                         counting(std::make_shared<int>(0), {Connection::Keep{}}));
                 }
                 // The count lives in the handler object itself. If the connection called a fresh
                 // copy for each response, "grows 1" would appear again in place of "grows 2" and
                 // "grows 3".
                 seen->push_back("grows " + std::to_string(++n));
                 return Deferred::return_(Connection::decision{Connection::Keep{}});
             };
             Connection::response_handler closes = [c, seen,
                                                    n = 0](const P::Response::t& r) mutable {
                 // True for the response only. The close started below calls this same handler
                 // again, and the test keeps that second call from closing once more.
                 const bool first = n++ == 0;
                 if (first) {
                     Deferred::dont_wait_for(Connection::close(c));
                 }
                 // Traced: the response makes n 1 and starts the close; the close calls the
                 // handler again inside this call, which makes n 2 and records "closes 2 error";
                 // the outer call then resumes and records "closes 2 ok".
                 seen->push_back("closes " + std::to_string(n) +
                                 (r.data.is_ok() ? " ok" : " error"));
                 return Deferred::return_(Connection::decision{Connection::Keep{}});
             };
             check(Connection::dispatch(c, raw_query(1), grows).is_ok(), "sent");
             check(Connection::dispatch(c, raw_query(2), closes).is_ok(), "sent");
             // Two responses go to query 1, which is possible because its handler answers Keep and
             // so stays in the table. They give "grows 1" and "grows 2", and the close started by
             // the response to 2 gives "grows 3".
             Writer::write(peer.w, response_frame(1) + response_frame(1) + response_frame(2));
             Deferred::upon(Connection::close_finished(c), [m, seen](unit) {
                 // The close answers the open queries in the table's order.
                 std::sort(seen->begin(), seen->end());
                 const std::vector<std::string> expected = {"closes 2 error", "closes 2 ok",
                                                            "grows 1", "grows 2", "grows 3"};
                 std::string got;
                 for (const std::string& x : *seen) {
                     got += x + ";";
                 }
                 check(*seen == expected, got.c_str());
                 end_child(!Monitor::has_seen_error(m));
             });
         });
     }},
    // A message buffered whole used to be decoded on from the frame's end, out of what an
    // earlier frame left behind.
    {"a message that claims more than its frame fails on the frame's own bytes, whether its "
     "frame is buffered whole or arrives in two parts",
     [] {
         // A query whose name claims 5 bytes in a frame of 4, then a heartbeat.
         const std::string bad = std::string("\x04\0\0\0\0\0\0\0", 8) + '\x01' + '\x05' + "ab";
         // The explicit size keeps the zero bytes, at which a plain C string would end. Eight
         // bytes hold the frame's length, 1, and the ninth is the message.
         const std::string heartbeat = std::string("\x01\0\0\0\0\0\0\0\0", 9);
         // Gathers one error from each of the two connections below; the one that comes second
         // ends the job, whichever it is.
         auto errors = std::make_shared<std::vector<std::string>>();
         // Both ways of arrival run side by side in one child, each with its own monitor, so an
         // error is attributed to one connection and neither masks the other.
         for (bool split : {false, true}) {
             Monitor::t m = test::listened();
             test::with_raw_peer(m, [=](const Connection::t&, const test::ends& peer) {
                 if (split) {
                     // Nine bytes: the whole length field and the first byte of the body. The
                     // connection knows the size of the frame but must wait for the remaining
                     // three bytes.
                     Writer::write(peer.w, bad.substr(0, 9));
                     // The pause makes the rest arrive in a read of its own instead of joining the
                     // first part in the buffer.
                     Deferred::upon(Clock::after(0.05), [peer, bad](const auto&) {
                         Writer::write(peer.w, bad.substr(9));
                     });
                 } else {
                     // The heartbeat puts readable bytes right behind the bad frame. The name
                     // claims 5 bytes where the frame has "ab" left, so a decoder that ran past
                     // the frame's end would take 01 00 00 from the heartbeat and succeed.
                     Writer::write(peer.w, bad + heartbeat);
                 }
                 Deferred::upon(Monitor::error(m), [errors](const std::exception_ptr& x) {
                     errors->push_back(first_error(x));
                     if (errors->size() == 2) {
                         // Both connections must fail with the same decoding error, which shows
                         // that how the frame arrived makes no difference. Only the start is
                         // compared; the rest of the text is left open.
                         const std::string expected =
                             "(rpc.Rpc_error.Rpc(Uncaught_exn(Reader.read_wirepack((Wirepack."
                             "Common.Read_exc Common.Buffer_short 2)(";
                         check(errors->at(0).starts_with(expected), errors->at(0).c_str());
                         check(errors->at(1).starts_with(expected), errors->at(1).c_str());
                         end_child(true);
                     }
                 });
             });
         }
     }},
    {"the peer's end of stream closes the connection",
     [] {
         Monitor::t m = test::listened();
         test::with_raw_peer(m, [m](const Connection::t& c, const test::ends& peer) {
             Deferred::t<string_result> open = Rpc::dispatch(test::echo(), c, std::string("x"));
             // Only the peer's writer is closed, and c itself is not told to close: it has to
             // notice the end of the stream while a query is still open.
             Deferred::dont_wait_for(Writer::close(peer.w));
             Deferred::upon(Deferred::both(open, Connection::close_finished(c)),
                            [m](const auto& x) {
                                // The end of the stream counts as an ordinary close: the open
                                // query is answered with Connection_closed, and the creator's
                                // monitor sees no error.
                                end_child(text_of(x.first) == "(rpc Connection_closed)" &&
                                          !Monitor::has_seen_error(m));
                            });
         });
     }},
};

// Four queries are open; one write delivers the responses to 1, 2 and 3 and the first half of 4.
// The handler of 2 returns a decision that is filled in later and sends the rest of 4, so handling
// 3 too early would show as an empty ivar, and losing the half frame would keep 4 from arriving.
TEST(RpcConnection, ResponsesReadTogether) {
    nimbic::test::expect_child_cases(
        {{"responses read together are handled in order, the loop waits for an undetermined "
          "decision, and a frame split across reads is read whole",
          [] {
              Monitor::t m = test::listened();
              test::with_raw_peer(m, [m](const Connection::t& c, const test::ends& peer) {
                  auto seen = std::make_shared<std::vector<P::Query_id::t>>();
                  // The decision on response 2. It is shared by all four handlers, so that of 3
                  // can see whether it has been made.
                  Ivar::t<Connection::decision> later = Ivar::create<Connection::decision>();
                  const std::string last = response_frame(4);
                  // Any cut inside the frame would do; the two pieces from substr add up to the
                  // whole even when the size is odd.
                  const size_t half = last.size() / 2;
                  for (P::Query_id::t id : {1, 2, 3, 4}) {
                      Connection::response_handler h = [seen, later, peer, last, half,
                                                        m](const P::Response::t& r) {
                          // Records the order of the calls; response 4 is the last, and its
                          // handler compares the list with 1, 2, 3, 4.
                          seen->push_back(r.id);
                          Connection::decision remove{Connection::Remove{}};
                          if (r.id == 2) {
                              // The rest of the last frame comes only now, in a read of its own.
                              Writer::write(peer.w, last.substr(half));
                              // The delay leaves the decision open for a while after this handler
                              // has returned, which gives a loop that does not wait the time to go
                              // on to 3.
                              Deferred::upon(Clock::after(0.01), [later, remove](const auto&) {
                                  Ivar::fill(later, remove);
                              });
                              return Ivar::read(later);
                          }
                          if (r.id == 3) {
                              check(Ivar::is_full(later), "3 waits for the decision on 2");
                          }
                          if (r.id == 4) {
                              // Reached only if the two halves were joined into one frame, since
                              // no single read holds the whole response to 4. The job ends here,
                              // so a lost response keeps it from ending.
                              end_child(*seen == std::vector<P::Query_id::t>{1, 2, 3, 4} &&
                                        !Monitor::has_seen_error(m));
                          }
                          return Deferred::return_(remove);
                      };
                      check(Connection::dispatch(c, raw_query(id), h).is_ok(), "sent");
                  }
                  Writer::write(peer.w, response_frame(1) + response_frame(2) + response_frame(3) +
                                            last.substr(0, half));
              });
          }}});
}

// Pins the printed form of a connection. One query is left open so that the table has an entry to
// print: its id, 31, must be readable, while handlers, which have no useful text, appear as fixed
// placeholders.
TEST(RpcConnection, PrintedForm) {
    nimbic::test::expect_child_cases(
        {{"the seven fields, handlers opaque", [] {
              test::with_raw_peer(test::listened(), [](const Connection::t& c, const test::ends&) {
                  auto calls = std::make_shared<int>(0);
                  (void)Connection::dispatch(c, raw_query(31),
                                             counting(calls, {Connection::Keep{}}));
                  parenlib::Sexp::t s = Connection::sexp_of_t(c);
                  std::vector<std::string> names;
                  for (const auto& f : s.items()) {
                      // A record prints as a list of (name value) pairs, so the first item of each
                      // is the field's name. The comparison also fixes their order.
                      names.push_back(parenlib::Sexp::to_string_mach(f.items()[0]));
                  }
                  check(names == std::vector<std::string>{"reader", "writer", "open_queries",
                                                          "open_streaming_responses",
                                                          "handle_query", "close_started",
                                                          "close_finished"},
                        "the fields");
                  std::string text = parenlib::Sexp::to_string_mach(s);
                  end_child(text.find("(open_queries((31 <opaque>)))") != std::string::npos &&
                            text.find("(handle_query <fun>)") != std::string::npos);
              });
          }}});
}

// A close with three open queries, the handler called `raise_at`th raising: each handler is
// called once, its failure goes to the monitor of the close's caller, and the close finishes.
void close_with_a_raising_handler(size_t raise_at) {
    Monitor::t m = test::listened();
    test::with_raw_peer(m, [m, raise_at](const Connection::t& c, const test::ends&) {
        auto answered = std::make_shared<std::vector<P::Query_id::t>>();
        for (P::Query_id::t id : {11, 12, 13}) {
            Connection::response_handler h = [answered, raise_at, id](const P::Response::t&) {
                answered->push_back(id);
                if (answered->size() == raise_at) {
                    throw parenlib::Failure("handler");
                }
                return Deferred::return_(Connection::decision{Connection::Keep{}});
            };
            check(Connection::dispatch(c, raw_query(id), h).is_ok(), "sent");
        }
        // Requested before the close, which may raise to m while it is still being started.
        Deferred::t<std::exception_ptr> failed = Monitor::error(m);
        std::string close_raised;
        // The close runs with m as the current monitor, since the failure should go to whoever
        // closes the connection. Capturing by reference works because within runs the function
        // before it returns; close_raised is read right after.
        Monitor::within(
            [&] {
                // raised_text gives "none" if nothing is thrown. A handler's failure must go to
                // the monitor and not come out of Connection::close, where it would cut short the
                // rest of the close.
                close_raised =
                    test::raised_text([&] { Deferred::dont_wait_for(Connection::close(c)); });
            },
            {.monitor = m});
        check(close_raised == "none", close_raised.c_str());
        // Both are needed: the failure must be reported, and it must not stop the close from
        // finishing.
        auto failed_and_closed = Deferred::both(failed, Connection::close_finished(c));
        Deferred::upon(failed_and_closed, [c, answered](const auto& x) {
            check(first_error(x.first) == "(Failure handler)", first_error(x.first).c_str());
            // The order of the calls is the table's own, so the ids are sorted first. A handler
            // called twice or skipped would still change the list.
            std::sort(answered->begin(), answered->end());
            check(*answered == std::vector<P::Query_id::t>{11, 12, 13}, "each called once");
            check(plinth::Plinth_hashtbl::length(c->open_queries) == 0, "the table is empty");
            check(Reader::is_closed(c->reader) && Writer::is_closed(c->writer), "ends closed");
            // Closed for good: a later dispatch is refused, a later close is the finished one.
            check(Connection::dispatch(c, raw_query(14)).is_error(), "dispatch refused");
            // The close has finished, so asking again must give a Deferred that is already
            // determined and not one that waits for anything.
            end_child(Deferred::is_determined(Connection::close(c)));
        });
    });
}

TEST(RpcConnection, Closing) {
    nimbic::test::expect_child_cases(closing_cases);
}

// The three positions differ in what may go wrong: a raise by the first or the middle handler
// could leave later queries unanswered, and one by the last could keep the close from finishing.
TEST(RpcConnection, ClosingCallsEachResponseHandlerOnceThoughOneRaises) {
    nimbic::test::expect_child_cases({
        {"the first handler raises", [] { close_with_a_raising_handler(1); }},
        {"the middle handler raises", [] { close_with_a_raising_handler(2); }},
        {"the last handler raises", [] { close_with_a_raising_handler(3); }},
    });
}

// The scheduler's clock stands still unless the test moves it.
double& clock_offset() {
    // In seconds. It is static because frozen_now takes no arguments, and it is returned by
    // reference so that a test moves the clock by assigning to it.
    static double offset = 0;
    return offset;
}
plinth::Time::t frozen_now() {
    // Fixed at the first call, so real time passing during the test does not count: with an offset
    // of 30.5 the clock reads exactly 30.5 s after this start.
    static const plinth::Time::t start = plinth::Time::now();
    return start + clock_offset();
}

// The raw peer reads heartbeats; at each, the clock moves to the next of `steps` (seconds
// after the handshake), until the connection closes.
void heartbeats(const test::ends& peer, std::shared_ptr<std::vector<double>> steps,
                std::shared_ptr<int> seen, std::function<void()> at_end) {
    Deferred::upon(Reader::read_wirepack(peer.r, P::Message::Bin_io::bin_reader_t),
                   [peer, steps, seen, at_end](const Reader::Read_result::t<P::Message::t>& r) {
                       const auto* m = std::get_if<Reader::Read_result::Ok<P::Message::t>>(&r);
                       // Anything but a whole message, such as the end of the stream when the
                       // connection closes, stops the reading.
                       if (m == nullptr) {
                           at_end();
                           return;
                       }
                       // Other messages, such as the query that the second case dispatches, are
                       // read and passed over; they neither count nor move the clock.
                       if (std::holds_alternative<P::Message::Heartbeat>(m->value)) {
                           ++*seen;
                           if (steps->empty()) {
                               at_end();
                               return;
                           }
                           // The steps are offsets from the start and not increments: 10, 20, 30
                           // moves the clock by 10 s each time.
                           clock_offset() = steps->front();
                           steps->erase(steps->begin());
                       }
                       heartbeats(peer, steps, seen, at_end);
                   });
}

// The raw peer sends nothing in these cases, so the silence that the connection sees equals the
// clock's offset, and the two cases lie on either side of the 30 s limit.
const std::vector<Child_case> heartbeat_cases = {
    {"one heartbeat at once, then every 10 s; 30 s of silence passes",
     [] {
         Monitor::t m = test::listened();
         test::with_raw_peer(m, [m](const Connection::t& c, const test::ends& peer) {
             auto seen = std::make_shared<int>(0);
             // Traced: the first heartbeat comes at 0 and moves the clock to 10, the second to 20,
             // the third to 30. The fourth, at exactly 30 s of silence, finds no step left and
             // ends the job with seen at 4.
             auto steps = std::make_shared<std::vector<double>>(std::vector<double>{10, 20, 30});
             heartbeats(peer, steps, seen, [c, seen, m] {
                 end_child(*seen == 4 && !Connection::is_closed(c) && !Monitor::has_seen_error(m));
             });
         });
     }},
    {"30.5 s of silence closes, and open queries get Connection_closed",
     [] {
         Monitor::t m = test::listened();
         test::with_raw_peer(m, [m](const Connection::t& c, const test::ends& peer) {
             auto seen = std::make_shared<int>(0);
             Deferred::t<string_result> open = Rpc::dispatch(test::echo(), c, std::string("x"));
             // As in the case before up to the third heartbeat, which moves the clock to 30.5. The
             // connection then closes instead of sending a fourth, so seen stays at 3.
             auto steps = std::make_shared<std::vector<double>>(std::vector<double>{10, 20, 30.5});
             // Nothing to do at the end of the stream: the job ends when the monitor has the error
             // and the open query its answer.
             heartbeats(peer, steps, seen, [] {});
             Deferred::upon(Deferred::both(Monitor::error(m), open), [c, seen](const auto& x) {
                 check(first_error(x.first) == "(rpc.Rpc_error.Rpc Connection_closed)",
                       "the error");
                 check(*seen == 3, "three heartbeats");
                 end_child(Connection::is_closed(c) &&
                           text_of(x.second) == "(rpc Connection_closed)");
             });
         });
     }},
};

// Runs the jobs without expect_child_cases because the fake clock must be in place before the
// scheduler starts.
TEST(RpcConnection, HeartbeatUnderAFakeClock) {
    // In this style GoogleTest starts the test binary afresh for each death test, so a case begins
    // with its own clock start and an offset of 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Child_case& c : heartbeat_cases) {
        EXPECT_EXIT(
            {
                Wall_clock::set(frozen_now);
                Unix_scheduler::go_main(c.first_job);
            },
            testing::ExitedWithCode(0), "")
            << c.name;
    }
}

// Counts the entries of the process's descriptor directory on Linux. The descriptor that the
// iteration itself opens is counted as well, so the number is meant for comparing two calls, where
// it cancels out.
int64_t open_descriptors() {
    int64_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

using inet_server = Tcp::Server::t<Socket::Address::Inet::t, int64_t>;

// `n` clients one after the other, each failing its handshake, alternately against garbage and
// against a server that closes at once.
void clients_failing(const inet_server& s, std::shared_ptr<bool> garbage, int n,
                     std::function<void()> then) {
    // n counts down, and its parity picks the server's behaviour: from 10, the clients 10, 8, 6, 4
    // and 2 meet garbage and the other five an early close.
    if (n == 0) {
        then();
        return;
    }
    *garbage = n % 2 == 0;
    // The next client starts only after this one has failed, so the flag shared with the server's
    // handler describes one client at a time.
    Deferred::upon(Connection::client("127.0.0.1", Tcp::Server::listening_on(s)),
                   [s, garbage, n, then](const Connection::create_result& r) {
                       check(r.is_error(), "the handshake fails");
                       clients_failing(s, garbage, n - 1, then);
                   });
}

// Polls the server's own count every 0.01 s and calls then once it is 0; if a connection stayed
// open, then would not be called.
void when_no_connections(const inet_server& s, std::function<void()> then) {
    if (s->num_connections == 0) {
        then();
        return;
    }
    Deferred::upon(Clock::after(0.01), [s, then](const auto&) { when_no_connections(s, then); });
}

const std::vector<Child_case> tcp_cases = {
    {"with_client over loopback TCP, and with_close",
     [] {
         // Makes the state of each accepted connection from the client's address; the echo
         // implementations take a unit, so there is nothing to keep.
         std::function<unit(const Socket::Address::Inet::t&)> state = [](const auto&) {
             return unit{};
         };
         Deferred::upon(
             Connection::serve(test::echo_server(), state, Tcp::on_any_port()),
             [](const Tcp::Server::t<Socket::Address::Inet::t, int64_t>& s) {
                 // The server was started on any free port, so the client has to ask which one it
                 // got.
                 int64_t port = Tcp::Server::listening_on(s);
                 Deferred::upon(
                     Connection::with_client<std::string>(
                         "127.0.0.1", port,
                         [](const Connection::t& c) { return dispatch_text(c, "tcp"); }),
                     [](const plinth::Result::t<std::string, std::exception_ptr>& r) {
                         check(r.is_ok() && r.ok_value() == "tcp!", "with_client");
                         auto [ea, eb] = test::socket_pair();
                         // Held by the last callback, so the peer's ends stay referenced until the
                         // final check.
                         auto keep = std::make_shared<test::ends>(eb);
                         // Not waited for: this side serves until the client's end closes, which
                         // happens only after the query below has been answered.
                         Deferred::dont_wait_for(Connection::server_with_close<unit>(
                             eb.r, eb.w, test::echo_server(), unit{}, Connection::Ignore{}));
                         Deferred::upon(
                             Connection::with_close<unit, std::string>(
                                 ea.r, ea.w, unit{},
                                 [](const Connection::t& c) { return dispatch_text(c, "wc"); },
                                 Connection::Raise{}),
                             [ea, keep](const std::string& v) {
                                 // The value arrives only after with_close has closed the
                                 // connection, so the writer must already be closed here, without
                                 // any further waiting.
                                 end_child(v == "wc!" && Writer::is_closed(ea.w));
                             });
                     });
             });
     }},
    {"serve with a refusing auth never reads the client's header",
     [] {
         std::function<unit(const Socket::Address::Inet::t&)> state = [](const auto&) {
             return unit{};
         };
         Deferred::upon(
             Connection::serve(test::echo_server(), state, Tcp::on_any_port(),
                               {.auth = [](const Socket::Address::Inet::t&) { return false; }}),
             [](const Tcp::Server::t<Socket::Address::Inet::t, int64_t>& s) {
                 Deferred::upon(Connection::client("127.0.0.1", Tcp::Server::listening_on(s)),
                                [](const Connection::create_result& r) {
                                    // The refused client gets no header from the server, only the
                                    // end of the stream, so its handshake fails with Eof and not
                                    // with Negotiation_failed.
                                    end_child(r.is_error() &&
                                              test::exn_text(r.error_value()) ==
                                                  "(rpc.Handshake_error.Handshake_error Eof)");
                                });
             });
     }},
    {"a client whose handshake fails closes its socket, against a server that answers garbage "
     "and one that closes at once",
     [] {
         // Switched by clients_failing before each connection and read by the handler when the
         // client arrives.
         auto garbage = std::make_shared<bool>(true);
         Tcp::Server::handler<Socket::Address::Inet::t> bad =
             [garbage](const auto&, const Reader::t&, const Writer::t& w) {
                 if (*garbage) {
                     Writer::write(w, "garbage!garbage!");
                 }
                 // Determined once the garbage is out, or at once if nothing was written; the
                 // server then closes the connection.
                 return Writer::flushed(w);
             };
         Deferred::upon(
             Tcp::Server::create(Tcp::on_any_port(), bad,
                                 {.on_handler_error = Tcp::Server::Ignore{}}),
             [garbage](const inet_server& s) {
                 // The first client opens what the process keeps for later ones.
                 clients_failing(s, garbage, 1, [s, garbage] {
                     when_no_connections(s, [s, garbage] {
                         // Taken while the server has no connections. Both ends live in this
                         // process, so an accepted socket still open would be counted and hide or
                         // imitate a leak on the client's side.
                         const int64_t before = open_descriptors();
                         clients_failing(s, garbage, 10, [s, before] {
                             // The server's ends count until their close has finished.
                             when_no_connections(s, [before] {
                                 const int64_t after = open_descriptors();
                                 // The counts must be equal: if each of the ten failed clients
                                 // kept its socket, after would be before + 10.
                                 check(after == before,
                                       parenlib::format("%d descriptors, %d before", after, before)
                                           .c_str());
                                 end_child(true);
                             });
                         });
                     });
                 });
             });
     }},
};

TEST(RpcConnection, OverTcp) {
    nimbic::test::expect_child_cases(tcp_cases);
}

}  // namespace
}  // namespace nimbic::Rpc
