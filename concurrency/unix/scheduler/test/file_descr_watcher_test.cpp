/*
 * Puts the select and epoll watchers through the same scenarios on real pipes and socket pairs,
 * and compares what a wait reports. `Watcher` joins the three steps of a check into one call, and
 * `seen` reduces the result to one outcome for one descriptor and direction. The scenarios are
 * templates over the watcher type, so each test picks the kind to run. Expectations are kept apart
 * for select and epoll, because the two differ once a watched descriptor has been closed. The last
 * two tests cover select's size limit and the flags epoll may hold.
 */
#include "concurrency/unix/scheduler/file_descr_watcher.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic {
namespace {

namespace Unix = plinth::Plinth_unix;
namespace Intf = File_descr_watcher_intf;
using Intf::File_descr;
using Key = Read_write::Key::t;

// One watcher of the chosen kind, closed at the end.
template <Config::File_descr_watcher::t kind>
struct Watcher {
    // On Linux FD_SETSIZE is 1,024, the largest count select accepts, so one size serves both
    // kinds.
    File_descr_watcher::t w = File_descr_watcher::create(kind, 1024);
    ~Watcher() {
        // Only the epoll kind owns a kernel object that needs closing; select's state is two
        // tables in memory.
        if (auto* e = std::get_if<Epoll_file_descr_watcher::t>(&w)) {
            plinth::Linux_ext::Epoll::close(e->epoll);
        }
    }
    void set(File_descr fd, Read_write::t<bool> d) { File_descr_watcher::set(w, fd, d); }
    Intf::Check_result::t check(const Intf::Watch_timeout::t& to) {
        // The nesting fixes the order: the wait works on what `pre_check` took, and `post_check`
        // interprets the outcome of that wait.
        return File_descr_watcher::post_check(
            w, File_descr_watcher::thread_safe_check(w, File_descr_watcher::pre_check(w), to));
    }
    // Keeps the order in which `iter` calls back, without sorting, so comparing the result also
    // checks that reads come before writes.
    std::vector<std::pair<File_descr, Key>> watched() const {
        std::vector<std::pair<File_descr, Key>> out;
        File_descr_watcher::iter(w, [&](File_descr fd, Key k) { out.emplace_back(fd, k); });
        return out;
    }
    void invariant() const { File_descr_watcher::invariant(w); }
};
using Select_watcher = Watcher<Config::File_descr_watcher::t::Select>;
using Epoll_watcher = Watcher<Config::File_descr_watcher::t::Epoll>;

// The outcome of one wait for the watched descriptor, reduced to what the scheduler acts on.
enum class Seen { Ready, Bad, Timeout, Interrupted };

Seen seen(const Intf::Check_result::t& r, File_descr fd, Key k) {
    if (std::holds_alternative<Intf::Check_result::Timeout>(r)) {
        return Seen::Timeout;
    }
    if (std::holds_alternative<Intf::Check_result::Syscall_interrupted>(r)) {
        return Seen::Interrupted;
    }
    const auto& found = Read_write::get(std::get<Intf::Check_result::Ok>(r).readiness, k);
    auto has = [&](const std::vector<File_descr>& v) {
        return std::find(v.begin(), v.end(), fd) != v.end();
    };
    // A descriptor may be in one list at most. A breach fails the test but does not stop it, and
    // the outcome is then Bad.
    EXPECT_FALSE(has(found.ready) && has(found.bad));
    if (has(found.bad)) {
        return Seen::Bad;
    }
    // An Ok result naming the descriptor in neither list counts as Timeout, so a row expecting
    // Timeout accepts both forms.
    return has(found.ready) ? Seen::Ready : Seen::Timeout;
}

enum class Endpoints { Pipe, Socketpair };

// Rows name their fields in declaration order, as designated initializers require, and leave out
// the conditions that are false. `select` and `epoll` have no default of their own: a row that
// omits one expects Ready, the enumerator with value zero.
struct Readiness_case {
    const char* name;
    Endpoints endpoints;
    Key direction;
    bool write_to_watched = false;  // a byte waits to be read on the watched end
    bool fill_watched = false;      // no room left for writing on the watched end
    bool close_peer = false;        // the other end hangs up
    bool close_watched = false;     // closed behind the watcher's back
    Seen select;
    Seen epoll;
};

// Ready means that the call would not block, not that it would succeed: reading after the writer
// closed gives end of file, and writing after the reader closed fails at once. The first row is
// also used by index in `run_level_triggered`, so it has to stay a pipe with data.
const Readiness_case readiness_cases[] = {
    {.name = "pipe with data",
     .endpoints = Endpoints::Pipe,
     .direction = Key::Read,
     .write_to_watched = true,
     .select = Seen::Ready,
     .epoll = Seen::Ready},
    {.name = "empty pipe",
     .endpoints = Endpoints::Pipe,
     .direction = Key::Read,
     .select = Seen::Timeout,
     .epoll = Seen::Timeout},
    {.name = "pipe whose writer closed",
     .endpoints = Endpoints::Pipe,
     .direction = Key::Read,
     .close_peer = true,
     .select = Seen::Ready,
     .epoll = Seen::Ready},
    {.name = "pipe with room",
     .endpoints = Endpoints::Pipe,
     .direction = Key::Write,
     .select = Seen::Ready,
     .epoll = Seen::Ready},
    {.name = "pipe whose reader closed",
     .endpoints = Endpoints::Pipe,
     .direction = Key::Write,
     .close_peer = true,
     .select = Seen::Ready,
     .epoll = Seen::Ready},
    {.name = "full pipe",
     .endpoints = Endpoints::Pipe,
     .direction = Key::Write,
     .fill_watched = true,
     .select = Seen::Timeout,
     .epoll = Seen::Timeout},
    // The writer must wake to meet EPIPE, though epoll reports only an error condition.
    {.name = "full pipe whose reader closed",
     .endpoints = Endpoints::Pipe,
     .direction = Key::Write,
     .fill_watched = true,
     .close_peer = true,
     .select = Seen::Ready,
     .epoll = Seen::Ready},
    {.name = "socket with data",
     .endpoints = Endpoints::Socketpair,
     .direction = Key::Read,
     .write_to_watched = true,
     .select = Seen::Ready,
     .epoll = Seen::Ready},
    {.name = "idle socket",
     .endpoints = Endpoints::Socketpair,
     .direction = Key::Read,
     .select = Seen::Timeout,
     .epoll = Seen::Timeout},
    {.name = "socket whose peer closed",
     .endpoints = Endpoints::Socketpair,
     .direction = Key::Read,
     .close_peer = true,
     .select = Seen::Ready,
     .epoll = Seen::Ready},
    {.name = "socket with room",
     .endpoints = Endpoints::Socketpair,
     .direction = Key::Write,
     .select = Seen::Ready,
     .epoll = Seen::Ready},
    // The kernel drops a closed descriptor from an epoll set, so epoll just sees nothing.
    {.name = "pipe closed while watched",
     .endpoints = Endpoints::Pipe,
     .direction = Key::Read,
     .close_watched = true,
     .select = Seen::Bad,
     .epoll = Seen::Timeout},
    {.name = "socket closed while watched",
     .endpoints = Endpoints::Socketpair,
     .direction = Key::Write,
     .close_watched = true,
     .select = Seen::Bad,
     .epoll = Seen::Timeout},
};

// The descriptors of one case; those still open are closed at the end.
struct Fixture_fds {
    File_descr watched;
    File_descr peer;
    bool watched_open = true;
    bool peer_open = true;
    explicit Fixture_fds(const Readiness_case& c) {
        if (c.endpoints == Endpoints::Pipe) {
            auto [r, w] = Unix::pipe();
            bool reading = c.direction == Key::Read;
            // A pipe end works one way only, so the direction decides which end is watched; either
            // end of a socket pair would do.
            watched = reading ? r : w;
            peer = reading ? w : r;
        } else {
            std::tie(watched, peer) =
                Unix::socketpair(Unix::socket_domain::PF_UNIX_, Unix::socket_type::SOCK_STREAM_, 0);
        }
        if (c.write_to_watched) {
            Unix::write(peer, "x");
        }
        if (c.fill_watched) {
            // Without this the write that finds the pipe full would block forever instead of
            // raising the error that ends the loop. With Linux's usual capacity of 65,536 bytes,
            // sixteen writes of 4,096 succeed and the seventeenth fails.
            Unix::set_nonblock(watched);
            try {
                for (;;) {
                    Unix::write_assume_fd_is_nonblocking(watched, std::string(4096, 'x'));
                }
            } catch (const Unix::Unix_error&) {  // full
            }
        }
        // Has to come last: the byte above is written through the peer, and filling a pipe that
        // has no reader would meet SIGPIPE or EPIPE instead of a full buffer.
        if (c.close_peer) {
            close_peer();
        }
    }
    void close_peer() {
        Unix::close(peer);
        // Keeps the destructor from closing the number again, which would fail or hit a descriptor
        // opened since under the same number.
        peer_open = false;
    }
    void close_watched() {
        Unix::close(watched);
        watched_open = false;
    }
    ~Fixture_fds() {
        if (watched_open) {
            Unix::close(watched);
        }
        if (peer_open) {
            Unix::close(peer);
        }
    }
};

// Rows that expect Timeout sit out this whole wait; ready ones return early.
const Intf::Watch_timeout::t short_wait = Intf::Watch_timeout::After{0.02};

// `expected` points to the member holding this watcher's column, so both kinds walk the same
// table.
template <typename W>
void run_readiness_cases(Seen Readiness_case::*expected) {
    for (const Readiness_case& c : readiness_cases) {
        SCOPED_TRACE(c.name);
        // A new watcher for each row, so no registration carries over to the next.
        W w;
        Fixture_fds fds(c);
        w.set(fds.watched, Read_write::create_with(c.direction, true, false));
        // Closing has to follow `set`: epoll refuses to register a descriptor that is already
        // closed, and the row is about one that goes away while watched.
        if (c.close_watched) {
            fds.close_watched();
        }
        EXPECT_EQ(seen(w.check(short_wait), fds.watched, c.direction), c.*expected);
    }
}

TEST(FileDescrWatcher, SelectReadinessOnPipesAndSockets) {
    run_readiness_cases<Select_watcher>(&Readiness_case::select);
}

TEST(FileDescrWatcher, EpollReadinessOnPipesAndSockets) {
    run_readiness_cases<Epoll_watcher>(&Readiness_case::epoll);
}

// A readiness stays reported wait after wait until the watching stops.
template <typename W>
void run_level_triggered() {
    W w;
    Fixture_fds fds(readiness_cases[0]);  // a pipe with data
    w.set(fds.watched, {true, false});
    EXPECT_EQ(seen(w.check(short_wait), fds.watched, Key::Read), Seen::Ready);
    // Nothing has read the byte since the first wait, so a level-triggered watcher reports it
    // again; an edge-triggered one would report it once and then time out.
    EXPECT_EQ(seen(w.check(Intf::Watch_timeout::Immediately{}), fds.watched, Key::Read),
              Seen::Ready);
    // The byte is still in the pipe, so the Timeout that follows can only come from the watching
    // having stopped.
    w.set(fds.watched, {false, false});
    EXPECT_EQ(seen(w.check(Intf::Watch_timeout::Immediately{}), fds.watched, Key::Read),
              Seen::Timeout);
}

TEST(FileDescrWatcher, ReadinessRepeatsUntilWatchingStops) {
    run_level_triggered<Select_watcher>();
    run_level_triggered<Epoll_watcher>();
}

// Checks registration alone, without any wait, which is why the read end of a pipe can stand in
// for both directions.
template <typename W>
void run_set_and_iter() {
    W w;
    auto [r, wr] = Unix::pipe();
    using Watched = std::vector<std::pair<File_descr, Key>>;
    w.set(r, {true, false});
    EXPECT_EQ(w.watched(), (Watched{{r, Key::Read}}));
    w.set(r, {true, true});
    EXPECT_EQ(w.watched(), (Watched{{r, Key::Read}, {r, Key::Write}}));
    w.invariant();
    // `set` takes the complete wanted state, not a change to it: going from {true, true} to
    // {false, true} drops Read and keeps Write.
    w.set(r, {false, true});
    EXPECT_EQ(w.watched(), (Watched{{r, Key::Write}}));
    w.set(r, {false, false});
    EXPECT_EQ(w.watched(), Watched{});
    w.invariant();
    Unix::close(r);
    Unix::close(wr);
}

TEST(FileDescrWatcher, SetChangesExactlyTheWatchedDirections) {
    run_set_and_iter<Select_watcher>();
    run_set_and_iter<Epoll_watcher>();
}

// A signal that interrupts the wait makes it report an interruption rather than a timeout.
template <typename W>
void run_interrupted() {
    struct sigaction act = {};
    struct sigaction old = {};
    // The handler is empty but needed: an ignored signal would not interrupt the wait, and the
    // default action of SIGUSR1 would end the process.
    act.sa_handler = [](int) {};
    sigemptyset(&act.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &act, &old), 0);
    W w;
    auto [r, wr] = Unix::pipe();
    w.set(r, {true, false});
    std::atomic<bool> done = false;
    // Taken here because inside the lambda pthread_self() would name the kicker; the signal has to
    // reach the thread that waits.
    pthread_t waiter = pthread_self();
    std::thread kicker([&] {
        // One signal could land before the wait has begun and be lost, so they are repeated every
        // 5 ms until one falls inside it.
        while (!done) {
            pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Ends at the first signal; the bound only ends a stuck test.
    Intf::Check_result::t result = w.check(Intf::Watch_timeout::After{60.0});
    done = true;
    // The join comes before the old disposition is restored; a late SIGUSR1 could otherwise meet
    // the default action and end the process.
    kicker.join();
    EXPECT_EQ(seen(result, r, Key::Read), Seen::Interrupted);
    sigaction(SIGUSR1, &old, nullptr);
    Unix::close(r);
    Unix::close(wr);
}

TEST(FileDescrWatcher, SignalInterruptsTheWait) {
    run_interrupted<Select_watcher>();
    run_interrupted<Epoll_watcher>();
}

TEST(FileDescrWatcher, SelectRefusesMoreDescriptorsThanItsSetsHold) {
    EXPECT_ANY_THROW(Select_file_descr_watcher::create(FD_SETSIZE + 1));
    Select_watcher w;
    // Descriptors count from 0, so a watcher made for 1,024 of them takes 0 to 1023, and 1024 is
    // the first one refused.
    EXPECT_ANY_THROW(w.set(Unix::File_descr::of_int(1024), {true, false}));
}

// The epoll watcher's one field is its printed form's key; its invariant admits only the
// flags that `set` registers.
TEST(FileDescrWatcher, EpollWatcherFieldsAndRegisteredFlags) {
    namespace Epoll = plinth::Linux_ext::Epoll;
    namespace Flags = Epoll::Flags;
    Epoll_watcher w;
    auto& e = std::get<Epoll_file_descr_watcher::t>(w.w);
    std::vector<std::string> keys;
    const parenlib::Sexp::t form = Epoll_file_descr_watcher::sexp_of_t(e);
    for (const parenlib::Sexp::t& pair : form.items()) {
        // The printed form is a list of pairs, each with the field's name first.
        keys.push_back(pair.items()[0].text());
    }
    EXPECT_EQ(Epoll_file_descr_watcher::Fields::field_names(), keys);
    EXPECT_EQ(keys, std::vector<std::string>{"epoll"});
    EXPECT_EQ(parenlib::Slotgen::Field::get(Epoll_file_descr_watcher::Fields::field<0>, e).get(),
              e.epoll.get());

    struct row {
        const char* what;
        Flags::t flags;
        bool holds;
    };
    // An extra flag beside an admitted one is enough to fail: "in" holds, "in and hup" does not.
    const row rows[] = {
        {"in", Flags::in, true},
        {"out", Flags::out, true},
        {"in and out", Flags::in + Flags::out, true},
        {"in and hup", Flags::in + Flags::hup, false},
        {"pri", Flags::pri, false},
        {"edge-triggered in", Flags::in + Flags::et, false},
    };
    auto [r, wr] = Unix::pipe();
    for (const row& x : rows) {
        // Goes to epoll directly, since the watcher's own `set` takes only read and write wishes
        // and could not register the refused rows. Each pass replaces the flags of the same
        // descriptor, so nothing is removed between rows.
        Epoll::set(e.epoll, r, x.flags);
        std::string got = "holds";
        try {
            w.invariant();
        } catch (const std::exception&) {
            got =
                parenlib::Sexp::to_string_mach(Sexp_failure::sexp_of_exn(std::current_exception()));
        }
        if (x.holds) {
            EXPECT_EQ(got, "holds") << x.what;
        } else {
            // Looks for the message within the printed exception, as the text around it holds
            // further details.
            EXPECT_NE(got.find("Epoll_file_descr_watcher.invariant failed"), std::string::npos)
                << x.what << ": " << got;
        }
    }
    // The last row leaves `r` registered; it is removed while still open, because epoll rejects
    // operations on a closed descriptor.
    Epoll::remove(e.epoll, r);
    Unix::close(r);
    Unix::close(wr);
}

}  // namespace
}  // namespace nimbic
