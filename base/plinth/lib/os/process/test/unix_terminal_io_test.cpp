/*
 * Exercises the terminal attribute and line control wrappers on a pseudo-terminal opened afresh
 * for each fixture test, so no real terminal is needed. Changes go in through the wrapper's
 * attribute record and are checked twice: by reading the record back, and by comparing the native
 * termios that raw() fetches without the wrapper. The rejection test relies on that second path to
 * show that a refused change left the device as it was. A last test without the fixture uses a
 * pipe, which is not a terminal, to provoke errors, and checks the printed forms.
 */
#include "base/plinth/lib/os/process/unix_terminal_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth::Plinth_unix::Terminal_io {
namespace {

// A pseudo-terminal: its controlling side and the terminal end the tests work on.
class TerminalTest : public ::testing::Test {
protected:
    // The order matters: the terminal end can be opened only after the controlling side has been
    // granted and unlocked. O_NOCTTY keeps either end from becoming the controlling terminal of
    // the test process.
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        term_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(term_, 0);
    }
    void TearDown() override {
        ::close(term_);
        ::close(master_);
    }
    File_descr::t term() const { return File_descr::of_int(term_); }
    termios raw() const {
        // Zeroed first, so a failed tcgetattr gives an empty record instead of indeterminate
        // values.
        termios tio{};
        ::tcgetattr(term_, &tio);
        return tio;
    }
    std::string error_text(const t& attrs) const {
        return test::unix_error_of([&] { tcsetattr(attrs, term(), setattr_when::TCSANOW_); });
    }

private:
    // Stays -1 until opened, so TearDown after a SetUp that stopped early closes an invalid
    // number, which fails harmlessly with EBADF.
    int master_ = -1;
    int term_ = -1;
};

// Compares member by member because a termios may hold padding or fields that a bytewise
// comparison would wrongly count. The input speed is not compared.
bool same(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
           ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

TEST_F(TerminalTest, AttributesRoundTripAndChange) {
    const termios before = raw();
    t attrs = tcgetattr(term());
    // Writing back an unchanged record must be lossless, which also covers the flags that the
    // record passes through without this test naming them.
    tcsetattr(attrs, term(), setattr_when::TCSANOW_);
    EXPECT_TRUE(same(raw(), before));

    attrs.c_echo = false;
    attrs.c_icanon = false;
    attrs.c_vmin = 1;
    attrs.c_vtime = 300;  // keeps its low eight bits
    // A pseudo-terminal keeps its line settings (speed, character size, stop bits).
    attrs.c_csize = 7;
    // A control character is the letter's code less 64: 'C' is 67 and '@' is 64, which gives 3,
    // the '\x03' expected below.
    attrs.c_vintr = 'C' - '@';
    tcsetattr(attrs, term(), setattr_when::TCSADRAIN_);
    const t after = tcgetattr(term());
    EXPECT_FALSE(after.c_echo);
    EXPECT_FALSE(after.c_icanon);
    // 300 is 256 + 44, so the single byte of the native field holds 44.
    EXPECT_EQ(after.c_vtime, 300 % 256);
    EXPECT_EQ(after.c_vintr, '\x03');
    EXPECT_EQ(raw().c_iflag, before.c_iflag);
}

TEST_F(TerminalTest, UnsupportedValuesLeaveTheTerminalAlone) {
    const termios before = raw();
    const t attrs = tcgetattr(term());
    const std::string fd = std::to_string(File_descr::to_int(term()));
    for (auto change : std::vector<std::function<void(t&)>>{
             [](t& a) { a.c_obaud = 200; }, [](t& a) { a.c_obaud = 460800; },
             [](t& a) { a.c_csize = 9; }, [](t& a) { a.c_cstopb = 0; }}) {
        // Each change starts from a fresh copy of the good attributes, so a refusal can be put
        // down to that one field.
        t bad = attrs;
        change(bad);
        const std::string e = error_text(bad);
        // rfind with start position 0 can match only at the beginning, which makes this a prefix
        // test; the rest of the message lists the whole record and is left unchecked.
        EXPECT_EQ(e.rfind("(Unix.Unix_error\"Invalid argument\"tcsetattr\"((fd " + fd +
                              ") (mode TCSANOW) (termios ((c_ignbrk ",
                          0),
                  0u)
            << e;
        EXPECT_TRUE(same(raw(), before));
    }
    // Sets the speed natively, since the wrapper has just refused 200. Reading such a terminal
    // through the wrapper is expected to report 9600 instead of raising.
    termios slow = before;
    ::cfsetospeed(&slow, B200);
    ::tcsetattr(File_descr::to_int(term()), TCSANOW, &slow);
    EXPECT_EQ(tcgetattr(term()).c_obaud, 9600);
}

TEST_F(TerminalTest, LineControl) {
    tcdrain(term());
    tcflush(term(), flush_queue::TCIOFLUSH_);
    // Output is suspended here and must be resumed by the next call before the break is sent.
    tcflow(term(), flow_action::TCOOFF_);
    tcflow(term(), flow_action::TCOON_);
    tcsendbreak(term(), 0);
}

TEST(TerminalFormsTest, ErrorsFormsAndSessions) {
    auto [r, w] = pipe();
    EXPECT_EQ(test::unix_error_of([r = r] { tcgetattr(r); }),
              "(Unix.Unix_error\"Inappropriate ioctl for device\"tcgetattr\"((fd " +
                  std::to_string(File_descr::to_int(r)) + "))\")");
    EXPECT_EQ(test::unix_error_of([w = w] { tcflush(w, flush_queue::TCIFLUSH_); }),
              "(Unix.Unix_error\"Inappropriate ioctl for device\"tcflush\"((fd " +
                  std::to_string(File_descr::to_int(w)) + ") (mode TCIFLUSH))\")");
    close(r);
    close(w);
    EXPECT_EQ(parenlib::Sexp::to_string(sexp_of_flush_queue(flush_queue::TCIOFLUSH_)), "TCIOFLUSH");
    // The lower-case first letter is deliberate: the reader accepts a constructor name in that
    // spelling too.
    EXPECT_EQ(flow_action_of_sexp(parenlib::Sexp::of_string("tCOOFF")), flow_action::TCOOFF_);
    EXPECT_EQ(
        test::of_sexp_message([] { flow_action_of_sexp(parenlib::Sexp::of_string("(TCOON)")); }),
        "plinth_unix.Terminal_io.flow_action_of_sexp: sum tag does not take arguments");
    const t attrs{};
    const std::string s = parenlib::Sexp::to_string(sexp_of_t(attrs));
    // The prefix is 34 characters long: 17 for the opening parenthesis with the first field, 16
    // for the second field and 1 for the parenthesis that opens the third.
    EXPECT_EQ(s.substr(0, 34), "((c_ignbrk false)(c_brkint false)(");
    EXPECT_NE(s.find("(c_obaud 0)"), std::string::npos);
    // A group leader cannot start a session.
    if (::getpgrp() == ::getpid()) {
        // The failure comes back as the plain result -1, not as an exception as in the wrappers
        // above.
        EXPECT_EQ(setsid(), -1);
    }
}

}  // namespace
}  // namespace plinth::Plinth_unix::Terminal_io
