/*
 * Checks versioned callers and callees against each other and against a plain peer. Caller and
 * callee share one version-neutral model, and each registered version shifts the query and tags
 * the response, so a wrong or skipped conversion shows in the answer. What is decided without a
 * peer is tested directly. The rest are lists of cases whose bodies open a connected socket pair,
 * dispatch from the caller's end, join the answers and report through end_child. Errors are
 * compared as S-expression text, so spacing and quoting matter.
 */
#include "concurrency/extra/rpc/rpc_versioned.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/extra/rpc/test/rpc_test_util.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"

namespace nimbic::Versioned_rpc {
namespace {

using nimbic::test::check;
using nimbic::test::Child_case;
using nimbic::test::end_child;
using plinth::unit;
namespace T = wirepack::Type_class;
namespace R = nimbic::Rpc;

// The model: an int query, a string response. Version v's query is the int plus v, its
// response the text and " v<v>". The caller cannot convert the query 99 nor the response
// "bad"; the callee cannot convert the query 13.
using Caller = Caller_side::Rpc::Make<int64_t, std::string>;
using Callee = Callee_side::Make<int64_t, std::string>;

int64_t refusing(int64_t x, int64_t bad) {
    if (x == bad) {
        throw parenlib::Failure("unlucky");
    }
    return x;
}

// Builds a caller of "m" with one registration per listed version. Model query 5 leaves version 2
// as 7, and the callee's version 2 takes the 2 off again. A version listed twice makes Register
// raise.
std::unique_ptr<Caller> caller(std::vector<int64_t> versions) {
    auto c = std::make_unique<Caller>("m");
    for (int64_t v : versions) {
        // The refusal looks at the model query before v is added, so 99 fails under each version;
        // testing the sum would make the refused query depend on v.
        c->Register<int64_t, std::string>({v, [v](const int64_t& q) { return refusing(q, 99) + v; },
                                           [](const std::string& r) {
                                               // A prefix test is needed because the callee has
                                               // already appended its version: the model's "bad"
                                               // arrives as "bad v1".
                                               if (r.starts_with("bad")) {
                                                   throw parenlib::Failure("bad response");
                                               }
                                               return r;
                                           },
                                           T::bin_int, T::bin_string});
    }
    return c;
}

std::unique_ptr<Callee> callee(std::vector<int64_t> versions) {
    auto c = std::make_unique<Callee>("m");
    for (int64_t v : versions) {
        // Here v is taken off before the test, so model query 13 is refused whatever the version:
        // under version 1 the wire carries 14, and 14 - 1 is 13.
        c->Register<int64_t, std::string>(
            {v, [v](const int64_t& q) { return refusing(q - v, 13); },
             [v](const std::string& r) { return r + " v" + std::to_string(v); }, T::bin_int,
             T::bin_string});
    }
    return c;
}

// Gives success and failure one textual form, so a check can compare either and print it on a
// mismatch.
std::string text_of(const plinth::Or_error::t<std::string>& r) {
    return r.is_ok() ? r.ok_value() : R::test::error_text(r.error_value());
}

TEST(VersionedRpc, RegistrationsAndErrors) {
    auto c = caller({1, 2});
    EXPECT_EQ(c->versions(), (std::set<int64_t>{1, 2}));
    EXPECT_EQ(R::test::raised_text([&] {
                  c->Register<int64_t, std::string>({2, [](const int64_t& q) { return q; },
                                                     [](const std::string& r) { return r; },
                                                     T::bin_int, T::bin_string});
              }),
              "(\"multiple rpc registrations\"((Rpc m)(Version 2)))");
    // Another caller of the same name may register version 2 again: duplicates are judged within
    // one caller object, not across all of them.
    EXPECT_EQ(caller({2})->versions(), (std::set<int64_t>{2}));
    // Neither touches the connection.
    auto unknown = c->dispatch_multi(9, nullptr, 1);
    auto unconvertible = c->dispatch_multi(1, nullptr, 99);
    // Both results are peeked and dereferenced at once, so they must be determined when
    // dispatch_multi returns; the test starts no scheduler that could fill them later.
    EXPECT_EQ(text_of(*Deferred::peek(unknown)), "(\"unknown rpc version\"(m 9))");
    EXPECT_EQ(text_of(*Deferred::peek(unconvertible)),
              "(\"type conversion failure\"(Query(Rpc m)(Version 1)(Failure unlucky)))");
    const std::vector<std::pair<Conversion_kind::t, std::string>> kinds = {
        {Conversion_kind::t::Query, "Query"},
        {Conversion_kind::t::Response, "Response"},
        {Conversion_kind::t::Error, "Error"},
        {Conversion_kind::t::State, "State"},
        {Conversion_kind::t::Update, "Update"}};
    for (const auto& [k, name] : kinds) {
        EXPECT_EQ(R::test::error_text(failed_conversion(
                      k, "x", 3, std::make_exception_ptr(parenlib::Failure("f")))),
                  "(\"type conversion failure\"(" + name + "(Rpc x)(Version 3)(Failure f)))");
    }
    // With no version registered, the result is an empty list and not an error.
    EXPECT_TRUE(Callee("empty")
                    .implement_multi<unit>([](const unit&, const int64_t&) {
                        return Deferred::return_(std::string());
                    })
                    .empty());
}

using Model = std::function<Deferred::t<std::string>(const unit&, const int64_t&)>;

// The callee's implementations with the menu, served to the caller's connection.
void serve(const Callee& c, Model f, std::function<void(const R::Connection::t&)> then,
           std::function<void(const std::string&, int64_t)> first_use = nullptr) {
    // The menu lists the implementations handed to add, so add comes after the callee has expanded
    // the model into its versions.
    auto impls = Menu::add<unit>(c.implement_multi<unit>(f, first_use));
    // The first connection serves and is made in a monitor whose errors are listened to. The
    // second implements nothing and is handed to `then` as the caller's end.
    Deferred::upon(
        R::test::connected(R::Implementations::create_exn<unit>(impls, R::Implementations::Raise{}),
                           R::Implementations::null<unit>(), R::test::listened()),
        [then](const auto& p) { then(p.second); });
}

Model say(const std::string& what) {
    return [what](const unit&, const int64_t& q) {
        // Query 7 yields the text that the caller's response conversion refuses, so a case can
        // force that failure by its query.
        if (q == 7) {
            return Deferred::return_(std::string("bad"));
        }
        return Deferred::return_(what + std::to_string(q));
    };
}

const std::vector<Child_case> cases = {
    {"callers and callees speaking different versions of 1 to 3",
     [] {
         // The callbacks capture both shared pointers down to the last one, so caller and callee
         // outlive the calls in flight.
         std::shared_ptr<Caller> c = caller({2, 3});
         std::shared_ptr<Callee> s = callee({1, 2});
         serve(*s, say("n"), [c, s](const R::Connection::t& conn) {
             // Version 2 is the one both sides know: 5 goes out as 7, becomes 5 again at the
             // callee, is answered "n5" and returns as "n5 v2".
             auto v2 = c->dispatch_multi(2, conn, 5);
             auto v3 = c->dispatch_multi(3, conn, 5);
             // Version 1 is unknown to the caller, so it fails before anything is sent. Version 3
             // above is known to the caller, so there the peer has to answer Unimplemented_rpc.
             auto v1 = c->dispatch_multi(1, conn, 5);
             Deferred::upon(Deferred::both(v2, Deferred::both(v3, v1)), [c, s](const auto& x) {
                 check(text_of(x.first) == "n5 v2", text_of(x.first).c_str());
                 check(text_of(x.second.second) == "(\"unknown rpc version\"(m 1))", "v1");
                 end_child(text_of(x.second.first) == "(rpc(Unimplemented_rpc m(Version 3)))");
             });
         });
     }},
    {"conversion failures on both sides, and the first use of each version",
     [] {
         std::shared_ptr<Caller> c = caller({1, 2});
         std::shared_ptr<Callee> s = callee({1, 2});
         auto uses = std::make_shared<std::vector<std::string>>();
         serve(
             *s, say("n"),
             [c, s, uses](const R::Connection::t& conn) {
                 // 7 is answered "bad".
                 auto bad_response = c->dispatch_multi(1, conn, 7);
                 // Sent as 14, this query passes the caller's conversion and fails in the
                 // callee's, so the failure travels back as an RPC error.
                 auto bad_query = c->dispatch_multi(1, conn, 13);
                 auto again = c->dispatch_multi(1, conn, 1);
                 auto v2 = c->dispatch_multi(2, conn, 1);
                 Deferred::upon(
                     Deferred::both(Deferred::both(bad_response, bad_query),
                                    Deferred::both(again, v2)),
                     [uses](const auto& x) {
                         check(text_of(x.first.first) ==
                                   "(\"type conversion failure\"(Response(Rpc m)(Version "
                                   "1)(Failure\"bad response\")))",
                               text_of(x.first.first).c_str());
                         std::string q = text_of(x.first.second);
                         // The callee's exception arrives wrapped in Uncaught_exn with its
                         // location. The comparison covers the start of the text, leaving open
                         // what follows the exception.
                         check(q.find("(rpc(Uncaught_exn((location\"server-side rpc "
                                      "computation\")(exn(\"type conversion failure\"(Query(Rpc "
                                      "m)(Version 1)(Failure unlucky))))))") == 0,
                               q.c_str());
                         // Three calls use version 1 and one uses version 2, yet the callback has
                         // run once per version, in the order of first use.
                         end_child(*uses == std::vector<std::string>{"m 1", "m 2"});
                     });
             },
             [uses](const std::string& name, int64_t v) {
                 uses->push_back(name + " " + std::to_string(v));
             });
     }},
    {"the menu lists what was given to add, and a peer without it answers an error",
     [] {
         std::shared_ptr<Callee> s = callee({2, 1});
         serve(*s, say("n"), [s](const R::Connection::t& conn) {
             Deferred::upon(Menu::request(conn), [s](const plinth::Or_error::t<Menu::t>& m) {
                 Menu::menu_list l = Menu::supported_rpcs(m.ok_value());
                 // The versions come out ascending although 2 was registered first, and the menu's
                 // own RPC is not among the pairs.
                 check(l == Menu::menu_list{{"m", 1}, {"m", 2}}, "the pairs");
                 check(Menu::supported_versions(m.ok_value(), "nope").empty(), "absent");
                 // echo_server is built without Menu::add, so this peer has no menu RPC and the
                 // request itself fails.
                 Deferred::upon(
                     R::test::connected(R::test::echo_server(), R::Implementations::null<unit>(),
                                        R::test::listened()),
                     [](const auto& p) {
                         Deferred::upon(Menu::request(p.second), [](const auto& r) {
                             end_child(R::test::error_text(r.error_value()) ==
                                       "(rpc(Unimplemented_rpc __Versioned_rpc.Menu(Version 1)))");
                         });
                     });
             });
         });
     }},
};

TEST(VersionedRpc, BetweenConnections) {
    nimbic::test::expect_child_cases(cases);
}

// A pipe RPC "p" whose query n streams 1 .. 3, or errs with "e<n>" for a negative n.
R::Implementations::t<unit> pipe_server() {
    using Res = plinth::Result::t<Pipe::Reader::t<int64_t>, std::string>;
    auto rpc = R::Pipe_rpc::create("p", 1, T::bin_int, T::bin_int, T::bin_string);
    std::function<Deferred::t<Res>(const unit&, const int64_t&, const Deferred::t<unit>&)> f =
        [](const unit&, const int64_t& n, const Deferred::t<unit>&) {
            if (n < 0) {
                return Deferred::return_(Res(plinth::Result::Error("e" + std::to_string(n))));
            }
            auto [r, w] = Pipe::create<int64_t>();
            for (int64_t i = 1; i <= 3; ++i) {
                Pipe::write_without_pushback(w, i);
            }
            // The close ends the stream; without it, to_list in the test would wait for ever.
            Pipe::close(w);
            return Deferred::return_(Res(plinth::Result::Ok(r)));
        };
    return R::Implementations::create_exn<unit>({R::Pipe_rpc::implement<unit>(rpc, f)},
                                                R::Implementations::Raise{});
}

using Pipe_caller = Caller_side::Pipe_rpc::Make<int64_t, int64_t, std::string>;

const std::vector<Child_case> pipe_cases = {
    {"a response that cannot be converted is one error element; an error that cannot be "
     "converted fails the call",
     [] {
         auto c = std::make_shared<Pipe_caller>("p");
         c->Register<int64_t, int64_t, std::string>(
             {1, [](const int64_t& q) { return q; },
              [](const int64_t& r) { return refusing(r, 2) * 10; },
              [](const std::string& e) {
                  if (e == "e-2") {
                      throw parenlib::Failure("bad error");
                  }
                  return e + "!";
              },
              T::bin_int, T::bin_int, T::bin_string});
         Deferred::upon(
             R::test::connected(pipe_server(), R::Implementations::null<unit>()),
             [c](const auto& p) {
                 R::Connection::t conn = p.second;
                 auto ok = c->dispatch_multi(1, conn, 0);
                 auto own = c->dispatch_multi(1, conn, -1);
                 auto bad = c->dispatch_multi(1, conn, -2);
                 Deferred::upon(Deferred::both(ok, Deferred::both(own, bad)), [c](const auto& x) {
                     // Two results are nested: the outer tells whether the call worked, the inner
                     // holds the RPC's own error. Query -1 gives "e-1", converted to "e-1!"; for
                     // -2 the conversion throws, so the outer one fails.
                     check(x.second.first.ok_value().error_value() == "e-1!", "own error");
                     check(R::test::error_text(x.second.second.error_value()) ==
                               "(\"type conversion failure\"(Error(Rpc p)(Version 1)(Failure\"bad "
                               "error\")))",
                           "error conversion");
                     Deferred::upon(
                         Pipe::to_list(x.first.ok_value().ok_value().first),
                         [](const std::vector<Caller_side::Pipe_rpc::response<int64_t>>& xs) {
                             // The refused element keeps its place as an error and the stream goes
                             // on: 1, 2, 3 become 10, an error, 30.
                             check(xs.size() == 3, "three elements");
                             end_child(xs[0].result().ok_value() == 10 &&
                                       xs[1].result().is_error() &&
                                       xs[2].result().ok_value() == 30);
                         });
                 });
             });
     }},
};

TEST(VersionedRpc, PipeCallers) {
    nimbic::test::expect_child_cases(pipe_cases);
}

// Uses a menu built by hand: the version set {1, 2} of "a" flattens into two pairs, {3} of "b"
// into one.
TEST(VersionedRpc, MenuFromRepeatedPairs) {
    Menu::t m = {{"a", {1, 2}}, {"b", {3}}};
    EXPECT_EQ(Menu::supported_rpcs(m), (Menu::menu_list{{"a", 1}, {"a", 2}, {"b", 3}}));
    EXPECT_EQ(Menu::supported_versions(m, "a"), (std::set<int64_t>{1, 2}));
}

}  // namespace
}  // namespace nimbic::Versioned_rpc
