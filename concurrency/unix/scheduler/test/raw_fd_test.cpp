/*
 * Tests the descriptor record, the table that finds records by descriptor number, and the pipe
 * used to interrupt the scheduler, all without a running scheduler. The fixtures open real pipes
 * and close them in their destructors, while the tests drive the records' states and counts by
 * hand. Errors are recognised by the start of their text, which failure_of takes from a raised
 * exception. The order of steps within a test matters, as later checks build on the state, count
 * or table entries left by earlier ones.
 */
#include "concurrency/unix/scheduler/raw_fd.hpp"

#include <climits>
#include <utility>

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "concurrency/unix/scheduler/fd_by_descr.hpp"
#include "concurrency/unix/scheduler/interruptor.hpp"

namespace nimbic {
namespace {

namespace Unix = plinth::Plinth_unix;
using Raw_fd::Kind::socket_state;

// The text of the error an operation raised.
template <typename F>
std::string failure_of(F&& f) {
    // Only plinth::Info::Exn is turned into text; another exception type escapes and fails the
    // test. The text for a normal return does not begin with a parenthesis, so it cannot match the
    // prefixes expected below.
    try {
        f();
    } catch (const plinth::Info::Exn& e) {
        return parenlib::Sexp::to_string(plinth::Info::sexp_of_t(e.info()));
    }
    return "no failure";
}

bool starts_with(const std::string& s, const std::string& prefix) {
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    return s.rfind(prefix, 0) == 0;
}

// A pipe whose two ends are closed with the fixture.
struct Pipe_fixture : testing::Test {
    std::pair<Unix::File_descr::t, Unix::File_descr::t> ends = Unix::pipe();
    ~Pipe_fixture() override {
        Unix::close(ends.first);
        Unix::close(ends.second);
    }
    // Wraps the first end whatever kind is claimed, so a test can call a pipe a file or a socket.
    // Two calls give two records for one descriptor, which the table test relies on.
    Raw_fd::t make(Raw_fd::Kind::t kind) {
        return Raw_fd::create(kind, ends.first, plinth::Info::of_string("test"));
    }
};

TEST_F(Pipe_fixture, NonblockingSupportComesFromTheKind) {
    struct Case {
        Raw_fd::Kind::t kind;
        bool supports;
    };
    // The descriptor is the same in every row, so a different answer can come only from the kind.
    // Among the sockets, the bound one is the one without support.
    for (const Case& c : {Case{Raw_fd::Kind::Fifo{}, true}, Case{Raw_fd::Kind::Char{}, true},
                          Case{Raw_fd::Kind::File{}, false},
                          Case{Raw_fd::Kind::Socket{socket_state::Unconnected}, true},
                          Case{Raw_fd::Kind::Socket{socket_state::Bound}, false},
                          Case{Raw_fd::Kind::Socket{socket_state::Passive}, true}}) {
        Raw_fd::t fd = make(c.kind);
        EXPECT_EQ(fd->supports_nonblock, c.supports)
            << parenlib::Sexp::to_string(Raw_fd::Kind::sexp_of_t(c.kind));
        Raw_fd::invariant(fd);
    }
}

TEST_F(Pipe_fixture, NonblockingOnAFileIsAnErrorAndFIsNotCalled) {
    Raw_fd::t fd = make(Raw_fd::Kind::File{});
    bool called = false;
    // The refusal comes back as a value and is not thrown, and it must come before the function
    // gets the descriptor.
    auto r = Raw_fd::with_file_descr(fd,
                                     [&](Unix::File_descr::t) {
                                         called = true;
                                         return 1;
                                     },
                                     {.nonblocking = true});
    ASSERT_TRUE(std::holds_alternative<Raw_fd::Error>(r));
    EXPECT_FALSE(called);
    // The error holds an exception pointer; rethrowing it lets failure_of read its text.
    EXPECT_TRUE(
        starts_with(failure_of([&] { std::rethrow_exception(std::get<Raw_fd::Error>(r).exn); }),
                    "(\"Fd.set_nonblock_if_necessary called on fd that does not support "
                    "nonblock\""));
}

TEST_F(Pipe_fixture, ClosingStates) {
    Raw_fd::t fd = make(Raw_fd::Kind::Fifo{});
    EXPECT_EQ(
        int64_t{std::get<Raw_fd::Ok<int>>(Raw_fd::syscall(fd, Unix::File_descr::to_int)).value},
        Raw_fd::to_int(fd));
    const std::string disallowed = "(\"Fd.set_state attempted disallowed state transition\"";
    // An open record cannot go straight to Closed; a close has to be requested first.
    EXPECT_TRUE(starts_with(failure_of([&] { Raw_fd::set_state(fd, Raw_fd::State::Closed{}); }),
                            disallowed));
    // Leaves one active call counted, which the later check of the count depends on.
    ASSERT_TRUE(std::holds_alternative<Raw_fd::Ok<>>(Raw_fd::inc_num_active_syscalls(fd)));

    Raw_fd::set_state(fd, Raw_fd::State::Close_requested{[] { return Deferred::unit_(); }});
    // The record reports itself closed from the request on, before it reaches Closed, so new uses
    // are turned away while the earlier call is still counted.
    EXPECT_TRUE(Raw_fd::is_closed(fd));
    EXPECT_TRUE(std::holds_alternative<Raw_fd::Already_closed>(
        Raw_fd::with_file_descr(fd, Unix::File_descr::to_int)));
    EXPECT_TRUE(
        std::holds_alternative<Raw_fd::Already_closed>(Raw_fd::inc_num_active_syscalls(fd)));
    // Still the 1 from before the request: the refused increment must not have counted.
    EXPECT_EQ(fd->num_active_syscalls, 1);
    EXPECT_TRUE(starts_with(failure_of([&] { Raw_fd::syscall_exn(fd, Unix::File_descr::to_int); }),
                            "(\"already closed\""));

    // Nothing here ends the counted call, so the count is put back by hand before the last
    // transition. Closed is final: going back to Open is refused.
    fd->num_active_syscalls = 0;
    Raw_fd::set_state(fd, Raw_fd::State::Closed{});
    EXPECT_TRUE(
        starts_with(failure_of([&] { Raw_fd::set_state(fd, Raw_fd::State::Open{}); }), disallowed));
}

TEST_F(Pipe_fixture, AStopRequestedDirectionStillCountsAsAUse) {
    Raw_fd::t fd = make(Raw_fd::Kind::Fifo{});
    Read_write::set(fd->watching, Read_write::Key::t::Read,
                    Raw_fd::Watching::t(Raw_fd::Watching::Stop_requested{}));
    EXPECT_TRUE(Raw_fd::watching(fd, Read_write::Key::t::Read));
    // The direction is in use but no active call is counted, so the invariant fails; with the
    // count at 1 it holds.
    EXPECT_TRUE(
        starts_with(failure_of([&] { Raw_fd::invariant(fd); }), "(\"Fd.invariant failed\""));
    fd->num_active_syscalls = 1;
    Raw_fd::invariant(fd);
}

TEST_F(Pipe_fixture, TableHoldsOneRecordPerDescriptor) {
    Fd_by_descr::t table = Fd_by_descr::create(1024);
    Raw_fd::t first = make(Raw_fd::Kind::Fifo{});
    Raw_fd::t second = make(Raw_fd::Kind::Fifo{});
    EXPECT_FALSE(Fd_by_descr::find(table, first->file_descr));
    Fd_by_descr::add_exn(table, first);
    EXPECT_TRUE(starts_with(failure_of([&] { Fd_by_descr::add_exn(table, second); }),
                            "(\"attempt to overwrite existing fd\""));
    // The refused add must leave the first record in place; once that is removed, the slot takes
    // the second.
    EXPECT_TRUE(Raw_fd::equal(*Fd_by_descr::find(table, first->file_descr), first));
    Fd_by_descr::remove(table, first);
    Fd_by_descr::add_exn(table, second);
    EXPECT_TRUE(Raw_fd::equal(*Fd_by_descr::find(table, first->file_descr), second));
    Fd_by_descr::invariant(table);

    // These numbers need not be open descriptors, as the table uses them just as keys.
    auto at = [](int n) {
        return Raw_fd::create(Raw_fd::Kind::File{}, Unix::File_descr::of_int(n),
                              plinth::Info::of_string("far"));
    };
    // With 1024 slots, 1023 is the last valid number and 1024 the first one outside.
    Fd_by_descr::add_exn(table, at(1023));
    EXPECT_TRUE(starts_with(failure_of([&] { Fd_by_descr::add_exn(table, at(1024)); }),
                            "(\"key's index out of range\""));
    // The two are `second` and the record for 1023; the refused adds left nothing behind.
    EXPECT_EQ(
        Fd_by_descr::fold(table, int64_t{0}, [](int64_t n, const Raw_fd::t&) { return n + 1; }), 2);
}

TEST(Fd_by_descr, FitsOnlyTheNumbersOfItsSlots) {
    const Fd_by_descr::t table = Fd_by_descr::create(1024);
    // Both edges and the extreme ints are tried, so a negative number must be refused as well as
    // one that is too large.
    const std::pair<int, bool> cases[] = {{INT_MIN, false}, {-1, false},   {0, true},
                                          {1023, true},     {1024, false}, {INT_MAX, false}};
    for (const auto& [n, fits] : cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Fd_by_descr::fits(table, Unix::File_descr::of_int(n)), fits);
    }
}

struct Interruptor_fixture : testing::Test {
    // The interruptor makes its records through the function it is given, so plain records will do
    // here.
    std::unique_ptr<Interruptor::t> i =
        Interruptor::create([](Raw_fd::Kind::t k, Unix::File_descr::t fd, plinth::Info::t info) {
            return Raw_fd::create(k, fd, std::move(info));
        });
    // The destructor's body runs before the member `i` is destroyed, so the descriptors can still
    // be reached through it.
    ~Interruptor_fixture() override {
        Unix::close(i->pipe.read()->file_descr);
        Unix::close(i->pipe.write()->file_descr);
    }
    // The bytes waiting in the pipe, read without draining it.
    int64_t pending() {
        int n = 0;
        EXPECT_EQ(
            ioctl(Unix::File_descr::to_int(Interruptor::read_fd(*i)->file_descr), FIONREAD, &n), 0);
        return n;
    }
};

// While already_interrupted is set, further calls write nothing, so 1000 interrupts leave 1 byte.
// Clearing empties the pipe and resets the flag, and the next interrupt writes again.
TEST_F(Interruptor_fixture, RepeatedInterruptsWriteOneByte) {
    for (int k = 0; k < 1000; ++k) {
        Interruptor::thread_safe_interrupt(*i);
    }
    EXPECT_EQ(pending(), 1);
    Interruptor::clear(*i);
    EXPECT_EQ(pending(), 0);
    EXPECT_FALSE(i->already_interrupted);
    Interruptor::thread_safe_interrupt(*i);
    EXPECT_EQ(pending(), 1);
}

TEST_F(Interruptor_fixture, ClearWithoutInterruptReadsNothing) {
    // The byte is written past the interruptor, so the flag stays unset; clear goes by the flag
    // and leaves the byte there.
    Unix::write(i->pipe.write()->file_descr, "x");
    Interruptor::clear(*i);
    EXPECT_EQ(pending(), 1);
}

TEST_F(Interruptor_fixture, AFullPipeIsNoError) {
    // Without this, the loop's first write to a full pipe would block forever and never raise the
    // error that ends it.
    Unix::set_nonblock(i->pipe.write()->file_descr);
    try {
        for (;;) {
            Unix::write_assume_fd_is_nonblocking(i->pipe.write()->file_descr,
                                                 std::string(4096, 'x'));
        }
    } catch (const Unix::Unix_error&) {  // full
    }
    // There is no room for another byte, yet the call must not raise and must still set the flag;
    // clear then drains all the filler, not just one byte.
    Interruptor::thread_safe_interrupt(*i);
    EXPECT_TRUE(i->already_interrupted);
    Interruptor::clear(*i);
    EXPECT_EQ(pending(), 0);
}

}  // namespace
}  // namespace nimbic
