/*
 * Tests the epoll wrapper against the real kernel, using loopback UDP sockets, pipes and a plain
 * file. The fixture opens one epoll set per test and closes it afterwards, together with the
 * descriptors collected in `fds`. Most cases follow the same path: register descriptors with set,
 * call wait to fill the ready events, then read them with a walk such as iter_ready. Others look
 * into the live state directly to check its buffer, its fields and its invariant, or use a set
 * after it has been closed.
 */
#include "base/plinth/lib/system/linux_ext_epoll.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/bytes/bigstring_io.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

namespace E = Linux_ext::Epoll;
namespace F = E::Flags;
namespace U = Plinth_unix;

std::string text(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string_mach(s);
}

TEST(EpollFlags, SetOperationsAndForms) {
    EXPECT_TRUE(F::do_intersect(F::in + F::out, F::in));
    // The order of the arguments matters: the result is true when the first set contains all of
    // the second. Sharing one flag is not enough, as the next case with pri shows.
    EXPECT_FALSE(F::do_intersect(F::in, F::in + F::out));
    EXPECT_FALSE(F::do_intersect(F::in + F::pri, F::pri + F::out));
    EXPECT_TRUE(F::are_disjoint(F::in, F::out));
    EXPECT_EQ((F::in + F::out) - F::in, F::out);
    EXPECT_EQ(F::intersect(F::complement(F::in), F::in + F::hup), F::hup);
    EXPECT_EQ(text(F::sexp_of_t(F::empty)), "()");
    // The printed order does not follow the order of the addition.
    EXPECT_EQ(text(F::sexp_of_t(F::out + F::in)), "(in out)");
    // 1 + (1 << 13) is 0x2001: bit 0 prints as in, and the remaining 0x2000 has no name, so it is
    // shown as a number.
    EXPECT_EQ(text(F::sexp_of_t(F::of_int(1 + (1 << 13)))), "((in)(unrecognized_bits 0x2000))");
    EXPECT_EQ(text(F::sexp_of_t(F::et + F::oneshot)), "(et oneshot)");
}

// An epoll set closed at the end of the test.
class Epoll : public test::Scratch_dir {
protected:
    // Runs after tests that closed the set themselves as well, which works because closing twice
    // is allowed.
    void TearDown() override {
        E::close(set);
        for (auto fd : fds) {
            U::close(fd);
        }
        test::Scratch_dir::TearDown();
    }
    E::t set = Or_error::ok_exn(E::create())(1024, 256);
    std::vector<U::File_descr::t> fds;
    U::File_descr::t udp(int64_t* port) {
        // Port 0 lets the system pick a free port, and getsockname then tells which one. The
        // descriptor is stored before bind, so TearDown closes it even when bind raises.
        auto fd = U::socket(U::socket_domain::PF_INET_, U::socket_type::SOCK_DGRAM_, 0);
        fds.push_back(fd);
        U::bind(fd, U::ADDR_INET{U::Inet_addr::localhost(), 0});
        *port = std::get<U::ADDR_INET>(U::getsockname(fd)).port;
        return fd;
    }
};

TEST_F(Epoll, CreateChecksItsBuffer) {
    // The buffer has room for 256 events of 12 bytes each, 3072 bytes in all.
    EXPECT_EQ(std::get<E::In_use>(*set).ready_events.length(), 256 * 12);
    std::string e;
    try {
        Or_error::ok_exn(E::create())(16, 0);
    } catch (const Info::Exn& x) {
        e = Error::to_string_hum(x.info());
    }
    EXPECT_EQ(e, "Epoll.create got nonpositive max_ready_events: 0");
    E::invariant(set);
}

TEST_F(Epoll, SetRemoveAndTheKernelsRefusal) {
    auto [r, w] = U::pipe();
    fds = {r, w};
    E::set(set, r, F::in);
    // Setting a descriptor that is already in the set is accepted, and find then returns the new
    // flags.
    E::set(set, r, F::in + F::hup);
    EXPECT_EQ(E::find(set, r), F::in + F::hup);
    // `w` was never added, so this checks that removing an absent descriptor raises nothing.
    E::remove(set, w);
    E::remove(set, r);
    EXPECT_EQ(E::find(set, r), std::nullopt);
    auto file = U::openfile(path("plain"), {U::open_flag::O_RDWR_, U::open_flag::O_CREAT_});
    fds.push_back(file);
    try {
        // Linux epoll refuses regular files with EPERM. The find further down checks that the
        // refused descriptor was not left in the set's own table.
        E::set(set, file, F::in);
        ADD_FAILURE() << "a regular file was accepted";
    } catch (const U::Unix_error& e) {
        EXPECT_EQ(e.function(), "epoll_ctl");
        EXPECT_EQ(e.error(), EPERM);
    }
    EXPECT_EQ(E::find(set, file), std::nullopt);
    E::invariant(set);
}

TEST_F(Epoll, WaitReportsTheReadySocket) {
    int64_t port1 = 0;
    int64_t port2 = 0;
    auto a = udp(&port1);
    auto b = udp(&port2);
    E::set(set, a, F::in);
    E::set(set, b, F::in);
    // Nothing has been sent yet, so the wait times out and the fold has no events to visit.
    EXPECT_EQ(E::wait(set, E::Immediately{}), E::wait_result::Timeout);
    EXPECT_EQ(E::fold_ready(set, 0, [](int n, U::File_descr::t, F::t) { return n + 1; }), 0);
    // The datagram goes from `b` to the port of `a`, so `a` alone becomes readable although both
    // are watched.
    U::sendto(b, "x", 0, 1, {}, U::ADDR_INET{U::Inet_addr::localhost(), port1});
    EXPECT_EQ(E::wait(set, E::After{0.1}), E::wait_result::Ok);
    std::vector<U::File_descr::t> ready;
    E::iter_ready(set, [&](U::File_descr::t fd, F::t flags) {
        if (flags == F::in) {
            ready.push_back(fd);
        }
    });
    EXPECT_EQ(ready, std::vector<U::File_descr::t>{a});
    std::string form = text(E::sexp_of_t(set));
    EXPECT_NE(form.find("(ready_events(((file_descr " + std::to_string(U::File_descr::to_int(a)) +
                        ")(flags(in)))))"),
              std::string::npos)
        << form;
    try {
        // The function name in the error is "negative timeout", not that of a system call.
        E::wait(set, E::After{-1.0});
        ADD_FAILURE();
    } catch (const U::Unix_error& e) {
        EXPECT_EQ(e.function(), "negative timeout");
        EXPECT_EQ(e.error(), EINVAL);
    }
}

// A wait beyond the kernel's count of milliseconds is clamped before it is rounded; NaN names
// no wait. The socket is ready, so the waits that are made return at once.
TEST_F(Epoll, WaitTimeoutsAtTheLimits) {
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        double span;
        std::string outcome;
    };
    // NaN and minus infinity both give EINVAL but differ in the function named. 2147483.648 s is
    // 2147483648 ms, one above INT32_MAX, while 2147483.6465 s is 2147483646.5 ms and still has to
    // be rounded.
    const std::vector<row> rows = {
        {std::nan(""), "Unix_error EINVAL epoll_wait"},
        {-inf, "Unix_error EINVAL negative timeout"},
        {inf, "Ok"},
        {4.7e15, "Ok"},
        {1e300, "Ok"},
        {2147483.648, "Ok"},   // 2^31 ms
        {2147483.6465, "Ok"},  // rounds up to INT32_MAX ms
        {0.0, "Ok"},
    };
    int64_t port1 = 0;
    int64_t port2 = 0;
    auto a = udp(&port1);
    auto b = udp(&port2);
    E::set(set, a, F::in);
    // This datagram is never read, so the socket stays ready for all the rows; without it the
    // infinite wait would block.
    U::sendto(b, "x", 0, 1, {}, U::ADDR_INET{U::Inet_addr::localhost(), port1});
    for (const row& r : rows) {
        std::string outcome;
        try {
            outcome = E::wait(set, E::After{r.span}) == E::wait_result::Ok ? "Ok" : "Timeout";
        } catch (const U::Unix_error& e) {
            outcome = std::string("Unix_error ") + (e.error() == EINVAL ? "EINVAL " : "other ") +
                      e.function();
        }
        EXPECT_EQ(outcome, r.outcome) << r.span;
    }
}

// A walk holds the set: a callback that closes it ends the walk there, one that drops the
// caller's handle lets it go on over what it walks.
TEST_F(Epoll, WalksWhoseCallbackClosesOrDropsTheSet) {
    // Close ends the set itself, while Drop resets the caller's handle and leaves the epoll
    // descriptor open.
    enum class disturb { Close, Drop };
    using walk = std::function<void(const E::t&, const std::function<void()>&)>;
    // Gives the three walks one shape, so that the loop below can disturb each in the same way
    // through `cb`.
    const std::vector<std::pair<const char*, walk>> walks = {
        {"fold_ready",
         [](const E::t& s, const std::function<void()>& cb) {
             E::fold_ready(s, 0, [&](int n, U::File_descr::t, F::t flags) {
                 EXPECT_EQ(flags, F::in);
                 cb();
                 return n + 1;
             });
         }},
        {"iter_ready",
         [](const E::t& s, const std::function<void()>& cb) {
             E::iter_ready(s, [&](U::File_descr::t, F::t flags) {
                 EXPECT_EQ(flags, F::in);
                 cb();
             });
         }},
        {"iter",
         [](const E::t& s, const std::function<void()>& cb) {
             E::iter(s, [&](const U::File_descr::t&, const F::t& flags) {
                 EXPECT_EQ(flags, F::in);
                 cb();
             });
         }},
    };
    auto [r1, w1] = U::pipe();
    auto [r2, w2] = U::pipe();
    fds = {r1, w1, r2, w2};
    // The bytes are never read, so both read ends are ready again for each new set.
    U::write(w1, "x");
    U::write(w2, "x");
    for (const auto& [name, f] : walks) {
        for (disturb d : {disturb::Close, disturb::Drop}) {
            E::t s = Or_error::ok_exn(E::create())(1024, 16);
            // Copied now because after a Drop there is no handle left from which to get the
            // descriptor.
            const U::File_descr::t epollfd = std::get<E::In_use>(*s).epollfd;
            E::set(s, r1, F::in);
            E::set(s, r2, F::in);
            ASSERT_EQ(E::wait(s, E::Immediately{}), E::wait_result::Ok);
            // Two events are needed to tell the outcomes apart: a walk that stops after the first
            // call, and one that goes on to the second.
            ASSERT_EQ(std::get<E::In_use>(*s).num_ready_events, 2);
            int calls = 0;
            // The walk receives `s` by reference and the callback resets that same variable, so
            // the walk cannot rely on the caller's handle to keep the state alive.
            f(s, [&] {
                if (++calls == 1) {
                    if (d == disturb::Close) {
                        E::close(s);
                    } else {
                        s.reset();
                    }
                }
            });
            EXPECT_EQ(calls, d == disturb::Close ? 1 : 2) << name;
            // After a Close the descriptor is already closed, and closing the number again could
            // hit one reused elsewhere.
            if (d == disturb::Drop) {
                U::close(epollfd);
            }
        }
    }
}

TEST_F(Epoll, ClosedSetsRefuseUse) {
    E::close(set);
    // The second close checks that closing a closed set does nothing harmful.
    E::close(set);
    auto fd = U::stdin_;
    for (auto f : std::vector<std::function<void()>>{
             [&] { E::find(set, fd); }, [&] { E::set(set, fd, F::in); },
             [&] { E::wait(set, E::Immediately{}); },
             [&] { E::iter_ready(set, [](auto, auto) {}); }}) {
        EXPECT_EQ(test::message_of<parenlib::Failure>(f), "attempt to use closed epoll set");
    }
    // Printing and the invariant still work on a closed set, unlike the operations above.
    EXPECT_EQ(text(E::sexp_of_t(set)), "Closed");
    E::invariant(set);
}

// The field list is the printed live state's keys; only the ready count has a setter.
TEST_F(Epoll, LiveStateFieldsFollowItsForm) {
    namespace Field = parenlib::Slotgen::Field;
    std::vector<std::string> keys;
    const parenlib::Sexp::t form = E::sexp_of_t(set);
    // The second item of the printed form holds the key and value pairs of the live state.
    for (const parenlib::Sexp::t& pair : form.items()[1].items()) {
        keys.push_back(pair.items()[0].text());
    }
    EXPECT_EQ(E::Fields::field_names(), keys);
    EXPECT_EQ(E::Fields::map_poly([](const auto& d) {
                  return std::string(Field::name(d)) + (d.is_mutable ? " (mutable)" : "");
              }),
              (std::vector<std::string>{"epollfd", "flags_by_fd", "max_ready_events",
                                        "num_ready_events (mutable)", "ready_events"}));
    (*Field::setter(E::Fields::field<3>))(std::get<E::In_use>(*set), 2);
    // Fields are numbered from 0, so field<3> is num_ready_events, and its setter has written 2
    // straight into the live state.
    EXPECT_EQ(std::get<E::In_use>(*set).num_ready_events, 2);
}

// Each broken count is caught and reported with the live state.
TEST_F(Epoll, InvariantCatchesBrokenCounts) {
    struct row {
        const char* what;
        int64_t max_ready_events, num_ready_events;
        bool holds;
    };
    // A ready count equal to the capacity holds, 256 of 256, while a capacity of 0 fails even with
    // nothing ready.
    const row rows[] = {
        {"fresh", 256, 0, true},
        {"full buffer", 256, 256, true},
        {"no capacity", 0, 0, false},
        {"negative capacity", -1, 0, false},
        {"negative ready count", 256, -1, false},
    };
    // A reference into the fixture's own set, so the rows overwrite the state that invariant
    // reads.
    E::In_use& l = std::get<E::In_use>(*set);
    for (const row& r : rows) {
        l.max_ready_events = r.max_ready_events;
        l.num_ready_events = r.num_ready_events;
        // raised returns the text "no exception" when the call ends normally, which is what the
        // rows that hold expect.
        std::string got = test::raised([&] { E::invariant(set); });
        if (r.holds) {
            EXPECT_EQ(got, "no exception") << r.what;
        } else {
            EXPECT_NE(got.find("Epoll.invariant failed"), std::string::npos) << r.what << got;
            EXPECT_NE(got.find("(max_ready_events " + std::to_string(r.max_ready_events) + ")"),
                      std::string::npos)
                << r.what << got;
        }
    }
    // Puts back the values of a fresh set, so TearDown closes a consistent state.
    l.max_ready_events = 256;
    l.num_ready_events = 0;
}

}  // namespace
}  // namespace plinth
