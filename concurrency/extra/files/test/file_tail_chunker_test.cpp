/*
 * Feeds byte ranges to both kinds of chunker and checks the updates that come back, then checks
 * the two text forms of updates. A chunker made with true keeps an unfinished line between calls,
 * so what a feed gives depends on the feeds before it; one made with false passes a range on as it
 * is. Helpers turn a batch into readable strings, so a whole sequence can be compared at once.
 * Refused ranges are checked for the exception and also for what stays in the line buffer.
 */
#include "concurrency/extra/files/file_tail_chunker.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"

namespace nimbic::File_tail {
namespace {

using Data = Update::Data;

std::vector<std::string> texts(const Batch::t<Update::t>& b) {
    std::vector<std::string> out;
    Batch::iter(b, [&out](const Update::t& u) { out.push_back(Update::to_string_hum(u)); });
    return out;
}

// Passes the whole of bytes as one range and gives the updates as texts. The chunker is taken by
// reference because a line chunker keeps its unfinished line in it for the next call.
std::vector<std::string> feed(Chunker::t& c, const std::string& bytes) {
    return texts(Chunker::feed(c, bytes, 0, static_cast<int64_t>(bytes.size())));
}

std::string mach(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string_mach(s);
}

// Line i is empty for i = 0, else the digits 0 up to i - 2 and a newline.
std::string ten_lines() {
    // The loop runs from 1 to 9, so there are nine newlines: the first line is empty and the last
    // is 01234567. That makes 36 digits and 9 newlines, 45 bytes.
    std::string text;
    for (int i = 1; i < 10; ++i) {
        for (int d = 0; d <= i - 2; ++d) {
            text += static_cast<char>('0' + d);
        }
        text += '\n';
    }
    return text;
}

TEST(FileTailChunker, SlicesOfEverySizeGiveBackTheText) {
    const std::string text = ten_lines();
    // Sizes 1 to 10 cut the 45 bytes inside lines, at newlines, and across several newlines in a
    // single slice.
    for (int64_t n = 1; n <= 10; ++n) {
        Chunker::t c = Chunker::create(true);
        std::string rebuilt;
        for (int64_t pos = 0; pos < static_cast<int64_t>(text.size()); pos += n) {
            Chunker::invariant(c);
            // The last slice is shorter when n does not divide 45: with n = 10 the slice at 40 has
            // 5 bytes. Without the minimum the range would end past the text and be refused.
            int64_t len = std::min<int64_t>(n, static_cast<int64_t>(text.size()) - pos);
            // Updates carry lines without their newline, so one is put back after each. The text
            // ends with a newline, which leaves nothing in the buffer at the end and makes the
            // comparison exact.
            Batch::iter(Chunker::feed(c, text, pos, len), [&rebuilt](const Update::t& u) {
                rebuilt += std::get<Data>(u).data + "\n";
            });
        }
        EXPECT_EQ(rebuilt, text) << "slices of " << n;
    }
}

TEST(FileTailChunker, LinesWaitForTheirNewlineAndLoseOneCarriageReturn) {
    Chunker::t c = Chunker::create(true);
    EXPECT_TRUE(feed(c, "ab").empty());
    EXPECT_EQ(feed(c, "c\nd"), std::vector<std::string>{"data:abc"});
    EXPECT_EQ(std::get<Chunker::By_line>(c).buffer, "d");

    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // Just one carriage return directly before the newline is dropped: x\r\r\n keeps its first
    // one, and in x\ry\n it is data. A lone \r gives no line, as no newline has come.
    const std::vector<Case> cases = {
        {"\n\n", {"data:", "data:"}}, {"x\r\n", {"data:x"}},     {"\r\n", {"data:"}},
        {"x\ry\n", {"data:x\ry"}},    {"x\r\r\n", {"data:x\r"}}, {"\r", {}},
    };
    for (const Case& k : cases) {
        Chunker::t fresh = Chunker::create(true);
        EXPECT_EQ(feed(fresh, k.bytes), k.lines) << mach(parenlib::Sexp::atom(k.bytes));
    }
}

TEST(FileTailChunker, SimpleGivesOneUpdatePerRead) {
    Chunker::t c = Chunker::create(false);
    EXPECT_EQ(feed(c, "a\nb"), std::vector<std::string>{"data:a\nb"});
    // The last two arguments are start and length: from xyz, start 1 and length 1 give y.
    EXPECT_EQ(texts(Chunker::feed(c, "xyz", 1, 1)), std::vector<std::string>{"data:y"});
    EXPECT_EQ(mach(Chunker::sexp_of_t(c)), "Simple");
    EXPECT_EQ(mach(Chunker::sexp_of_t(Chunker::create(true))), "(By_line <opaque>)");
}

TEST(FileTailChunker, RangesOutsideTheBytesAreRefused) {
    Chunker::t c = Chunker::create(true);
    try {
        // Start 1 and length 6 reach index 7 of a text with 5 bytes. Bytes are taken until index 5
        // fails, so line b has ended and cd is already in the buffer when the exception comes. The
        // caller gets no updates from such a call, yet the chunker has changed.
        Chunker::feed(c, "ab\ncd", 1, 6);
        ADD_FAILURE() << "no failure";
    } catch (const parenlib::Invalid_argument& e) {
        EXPECT_EQ(e.message(), "index out of bounds");
    }
    EXPECT_EQ(std::get<Chunker::By_line>(c).buffer, "cd");
    Chunker::t simple = Chunker::create(false);
    EXPECT_THROW(Chunker::feed(simple, "ab", 1, 2), parenlib::Invalid_argument);
}

TEST(FileTailChunker, RangesAtTheIntegerLimitsAreRefused) {
    struct row {
        int64_t pos;
        int64_t len;
        std::string kept;  // what the line buffer holds after the failure
    };
    // Start plus length overflows in rows such as 2 and INT64_MAX. With start 2 the byte c is
    // taken before index 3 fails; a start outside the text fails at once and keeps nothing. The
    // last row ends inside the text, at -1 + 2 = 1, so its start alone is wrong.
    for (const row& r : std::vector<row>{{2, INT64_MAX, "c"},
                                         {0, INT64_MAX, "abc"},
                                         {INT64_MAX, 1, ""},
                                         {INT64_MAX, INT64_MAX, ""},
                                         {INT64_MIN, INT64_MAX, ""},
                                         {-1, 2, ""}}) {
        Chunker::t c = Chunker::create(true);
        EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                      [&] { Chunker::feed(c, "abc", r.pos, r.len); }),
                  "index out of bounds")
            << r.pos << " " << r.len;
        EXPECT_EQ(std::get<Chunker::By_line>(c).buffer, r.kept) << r.pos << " " << r.len;
        Chunker::t simple = Chunker::create(false);
        EXPECT_THROW(Chunker::feed(simple, "abc", r.pos, r.len), parenlib::Invalid_argument)
            << r.pos << " " << r.len;
    }
}

TEST(FileTailChunker, ABufferHoldingANewlineBreaksTheInvariant) {
    // Feeding splits at newlines, so the broken state is built by hand.
    Chunker::t c = Chunker::By_line{"a\nb"};
    try {
        Chunker::invariant(c);
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        std::string text = e.what();
        EXPECT_NE(text.find("invariant failed"), std::string::npos) << text;
        EXPECT_NE(text.find("(By_line <opaque>)"), std::string::npos) << text;
    }
}

TEST(FileTailUpdate, TextsAndSexpForms) {
    // One exception serves both failure cases: the readable text leaves it out, the sexp form
    // carries it.
    std::exception_ptr gone = std::make_exception_ptr(parenlib::Failure("gone"));
    struct Case {
        Update::t update;
        std::string hum;
        std::string sexp;
    };
    // Spans are given in seconds and printed in a fitting unit: 90 as 1.5m, 0.2 as 200ms. The
    // compact form puts a space only between two bare atoms, so none stands before a parenthesis
    // or a quoted name.
    const std::vector<Case> cases = {
        {Data{"abc"}, "data:abc", "(Data abc)"},
        {Update::Error{"f", Error::Read_failed{gone}}, "error: f read failed",
         "(Error f(Read_failed(Failure gone)))"},
        {Update::Error{"f", Error::Stat_failed{gone}}, "error: f stat failed",
         "(Error f(Stat_failed(Failure gone)))"},
        {Update::Error{"/a b", Error::File_replaced{}}, "error: /a b file replaced",
         "(Error\"/a b\"File_replaced)"},
        {Update::Error{"f", Error::File_shrank{}}, "error: f file shrank", "(Error f File_shrank)"},
        {Update::Warning{"f", Warning::Did_not_reach_eof_for{90}},
         "warning: f did not reach EOF for 1.5m", "(Warning f(Did_not_reach_eof_for 1.5m))"},
        {Update::Warning{"f", Warning::Delayed_due_to_null_reads_for{0.2}},
         "warning: f delayed due to null reads for 200ms",
         "(Warning f(Delayed_due_to_null_reads_for 200ms))"},
        {Update::Warning{"f", Warning::Reached_eof{}}, "warning: f reached EOF",
         "(Warning f Reached_eof)"},
        {Update::Warning{"f", Warning::No_longer_delayed_due_to_null_reads{}},
         "warning: f no longer delayed due to null reads",
         "(Warning f No_longer_delayed_due_to_null_reads)"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Update::to_string_hum(k.update), k.hum);
        EXPECT_EQ(mach(Update::sexp_of_t(k.update)), k.sexp);
    }
}

}  // namespace
}  // namespace nimbic::File_tail
