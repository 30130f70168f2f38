/*
 * Exercises slices of a buffer: how they are built, shortened, read from their record form and
 * sent by gathered writes. One rule runs through the checks: pos and len are not negative, and pos
 * + len stays within the buffer, whether the slice came from code or from text. The write tests
 * send a few bytes into a pipe and read them back in the same thread, so the bytes have to fit in
 * the pipe's buffer. A single read at the end then shows what the earlier writes sent, in order.
 */
#include "base/plinth/lib/os/files/unix_iovec.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/sexp/conv/conv_vec.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth::Plinth_unix {
namespace {

using test::raised;

TEST(IOVecTest, SlicesAreChecked) {
    // With len left out the slice runs to the end of the buffer: 5 bytes less pos 1 gives len 4.
    const IOVec::string_t v = IOVec::of_string("hello", {.pos = 1});
    EXPECT_EQ(v.pos, 1);
    EXPECT_EQ(v.len, 4);
    EXPECT_EQ(parenlib::Sexp::to_string(IOVec::sexp_of_t(parenlib::Conv::sexp_of_string, v)),
              "((buf hello)(pos 1)(len 4))");
    // Dropping exactly len is allowed and leaves an empty slice. One more raises Failure, while a
    // negative count raises Invalid_argument.
    EXPECT_EQ(IOVec::drop(v, 4).len, 0);
    EXPECT_EQ(raised<parenlib::Failure>([&] { IOVec::drop(v, 5); }),
              "IOVec.drop: n > length iovec");
    // A negative count used to move the slice before the buffer (and overflow its length).
    for (const int64_t n : {int64_t{-1}, std::numeric_limits<int64_t>::min()}) {
        // For the smallest int64_t, 4 - n does not fit in the type, so the sign has to be tested
        // before any such subtraction.
        EXPECT_EQ(raised<parenlib::Invalid_argument>([&] { IOVec::drop(v, n); }),
                  "IOVec.drop: n < 0");
    }
    struct row {
        IOVec::slice_options o;
        const char* message;
    };
    // The rows also fix the order of the checks: sign of pos, sign of len, then the end of the
    // slice. With pos 6 and no len the default would be 5 - 6 = -1, yet the message is about the
    // bounds. An explicit len of -1 is reported as negative even though pos is out of range too.
    const row rows[] = {
        {{.pos = -1}, "IOVec.of_string: pos < 0"},
        {{.len = -1}, "IOVec.of_string: len < 0"},
        {{.pos = 3, .len = 3}, "IOVec.of_string: pos + len > length buf"},
        {{.pos = 6}, "IOVec.of_string: pos + len > length buf"},
        {{.pos = 6, .len = -1}, "IOVec.of_string: len < 0"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(raised<parenlib::Invalid_argument>([&] { IOVec::of_string("hello", r.o); }),
                  r.message);
    }
    const parenlib::Bigstring::t b(4);
    EXPECT_EQ(raised<parenlib::Invalid_argument>([&] { IOVec::of_bigstring(b, {.len = 5}); }),
              "IOVec.of_bigstring: pos + len > length buf");
    EXPECT_EQ(IOVec::empty(IOVec::empty_bigstring_kind()).buf.length(), 0);
    // POSIX sets 16 as the lowest limit a system may have, so the test does not depend on the
    // local value.
    EXPECT_GE(IOVec::iov_max(), 16);
}

TEST(IOVecTest, RecordFormReadsBack) {
    // The form holds the whole buffer, not just the selected bytes, which is why pos and len
    // survive the round trip.
    const parenlib::Sexp::t form = parenlib::Sexp::of_string("((buf hello)(pos 1)(len 4))");
    const auto v = IOVec::t_of_sexp(parenlib::Conv::string_of_sexp, form);
    EXPECT_EQ(v.buf, "hello");
    EXPECT_EQ(v.pos, 1);
    EXPECT_EQ(v.len, 4);
    EXPECT_EQ(IOVec::sexp_of_t(parenlib::Conv::sexp_of_string, v), form);
    // Reading has no default for len, unlike of_string: a record without it is refused.
    EXPECT_EQ(test::of_sexp_message([] {
                  IOVec::t_of_sexp(parenlib::Conv::string_of_sexp,
                                   parenlib::Sexp::of_string("((buf hello)(pos 1))"));
              }),
              "plinth_unix.IOVec.t_of_sexp: the following record elements were undefined: len");
}

// The message of the Invalid_argument inside the conversion error that reading `form` raises;
// the error must carry the record itself.
template <typename F>
std::string read_refusal(F&& buf_of_sexp, const parenlib::Sexp::t& form) {
    try {
        IOVec::t_of_sexp(buf_of_sexp, form);
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        // This compares node identity, not contents, so an equal copy of the form would not pass.
        EXPECT_TRUE(e.sexp().same_node(form));
        return raised<parenlib::Invalid_argument>([&] { std::rethrow_exception(e.inner()); });
    }
    // This text matches no expected message, so a form that is read without an error fails the
    // caller's comparison.
    return "accepted";
}

// A vector read from text used to keep any `pos` and `len`, and the write calls then sent
// bytes from beyond the buffer.
TEST(IOVecTest, ReadSlicesOutsideTheBufferAreRefused) {
    struct row {
        const char* form;
        const char* message;
    };
    // An empty slice may start at the end of the buffer but not past it: with 3 bytes, pos 3 and
    // len 0 is accepted below, while pos 4 and len 0 is refused here. When both numbers are
    // negative, pos is reported.
    const row rows[] = {
        {"((buf abc)(pos 0)(len 9))", "IOVec.of_string: pos + len > length buf"},
        {"((buf abc)(pos 2)(len 4))", "IOVec.of_string: pos + len > length buf"},
        {"((buf abc)(pos 4)(len 0))", "IOVec.of_string: pos + len > length buf"},
        {"((buf abc)(pos 1)(len 4611686018427387903))", "IOVec.of_string: pos + len > length buf"},
        {"((buf abc)(pos 4611686018427387903)(len 1))", "IOVec.of_string: pos + len > length buf"},
        {"((buf abc)(pos -1)(len 1))", "IOVec.of_string: pos < 0"},
        {"((buf abc)(pos -1)(len -1))", "IOVec.of_string: pos < 0"},
        {"((buf abc)(pos 0)(len -1))", "IOVec.of_string: len < 0"},
    };
    const auto view_of_sexp = [](const parenlib::Sexp::t& x) -> std::string_view {
        return x.text();
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.form);
        const parenlib::Sexp::t form = parenlib::Sexp::of_string(r.form);
        EXPECT_EQ(read_refusal(view_of_sexp, form), r.message);
        EXPECT_EQ(read_refusal(parenlib::Conv::string_of_sexp, form), r.message);
    }
    EXPECT_EQ(read_refusal(parenlib::Conv::bigstring_of_sexp,
                           parenlib::Sexp::of_string("((buf abc)(pos 2)(len 2))")),
              "IOVec.of_bigstring: pos + len > length buf");

    // A slice inside the buffer, up to its very end, reads and writes exactly its bytes.
    const parenlib::Sexp::t inside = parenlib::Sexp::of_string("((buf abcdef)(pos 1)(len 5))");
    // The forms are named variables so that they outlive the writes: view_of_sexp returns a view,
    // which owns no bytes.
    const parenlib::Sexp::t at_end = parenlib::Sexp::of_string("((buf abc)(pos 3)(len 0))");
    // The first slice is "bcdef" and the second is empty, so each write of the vector reports 5
    // bytes.
    const std::vector<IOVec::string_t> v{IOVec::t_of_sexp(view_of_sexp, inside),
                                         IOVec::t_of_sexp(view_of_sexp, at_end)};
    auto [r, w] = pipe();
    EXPECT_EQ(writev(w, v), 5);
    set_nonblock(w);
    EXPECT_EQ(writev_assume_fd_is_nonblocking(w, v), 5);
    close(w);
    std::string buf(64, '\0');
    buf.resize(static_cast<size_t>(read(r, buf)));
    EXPECT_EQ(buf, "bcdefbcdef");
    close(r);
}

TEST(IOVecTest, GatheredWrites) {
    auto [r, w] = pipe();
    const std::string a = "abc", b = "defg";
    // The slices are "bc", nothing and "de", so a full write is 2 + 0 + 2 = 4 bytes. The empty one
    // in the middle must not end the write early.
    const std::vector<IOVec::string_t> v{IOVec::of_string(a, {.pos = 1}),
                                         IOVec::empty(IOVec::empty_string_kind),
                                         IOVec::of_string(b, {.len = 2})};
    EXPECT_EQ(writev(w, v), 4);
    EXPECT_EQ(writev(w, v, {.count = 1}), 2);
    set_nonblock(w);
    EXPECT_EQ(writev_assume_fd_is_nonblocking(w, v), 4);
    // The vector has three slices, so a count of 4 is refused.
    EXPECT_EQ(raised<parenlib::Invalid_argument>([&] { writev(w, v, {.count = 4}); }),
              "writev: count > n_iovecs");
    EXPECT_EQ(raised<parenlib::Invalid_argument>(
                  [&] { writev_assume_fd_is_nonblocking(w, v, {.count = -1}); }),
              "writev_assume_fd_is_nonblocking: count < 0");
    std::string buf(64, '\0');
    buf.resize(static_cast<size_t>(read(r, buf)));
    // The three accepted writes give "bcde", "bc" and "bcde"; the two refused ones added nothing.
    EXPECT_EQ(buf, "bcdebcbcde");
    close(r);
    close(w);
    EXPECT_EQ(test::unix_error_of([&] { writev(w, v); }),
              "(Unix.Unix_error\"Bad file descriptor\"unix_writev\"\")");
}

}  // namespace
}  // namespace plinth::Plinth_unix
