/*
 * Checks the readers for unbounded decimal numbers, 64-bit inode numbers and whole files. The
 * number tests run tables in which one expected string holds either the printed value or the
 * exception's text, so good and bad input are compared the same way. The file tests write their
 * own files, which are removed after each test, and also read one from /proc.
 */
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/extended/lib/procfs/test/procfs_test_util.hpp"
#include "base/plinth/lib/os/process/pid.hpp"

namespace procfs_common_test {

namespace Procfs = plinth_extended::Procfs;
namespace Inode = plinth_extended::Procfs::Process::Inode;
using procfs_test::mach;
using procfs_test::raised_text;

// What a decimal reader gives: the written-back atom, or the failure.
template <typename Read>
std::string decimal_outcome(Read read, const std::string& text) {
    // Stays empty when the read throws; raised_text then gives the exception's text instead of "no
    // exception".
    std::string out;
    const std::string failure =
        raised_text([&] { out = mach(Procfs::detail::sexp_of_bigint(read(text))); });
    return failure == "no exception" ? out : failure;
}

TEST(ProcfsDecimal, ReadsAndWritesBack) {
    struct decimal_case {
        std::string text;
        std::string expected;
    };
    // A blank, tab, carriage return, newline or backslash is skipped, so a 4 and a 2 with a blank
    // between them read as 42, while a letter or an underscore fails. A lone blank reads as 0, but
    // empty text fails. 18446744073709551615 is the largest unsigned 64-bit value, and one more
    // must still come back in full.
    const std::vector<decimal_case> cases = {
        {"", "(Failure sys_big_int_of_string)"},
        {"-", "(Failure sys_big_int_of_string)"},
        {"+", "(Failure sys_big_int_of_string)"},
        {"12a", "(Failure\"invalid digit\")"},
        {"0x1f", "(Failure\"invalid digit\")"},
        {"1_000", "(Failure\"invalid digit\")"},
        {"+-1", "(Failure\"invalid digit\")"},
        {"000", "0"},
        {"-0", "0"},
        {" ", "0"},
        {"-42", "-42"},
        {"+42", "42"},
        {"4 2", "42"},
        {"42\n", "42"},
        {"4\\2", "42"},
        {"4\t2\r", "42"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "18446744073709551616"},
        {"-123456789012345678901234567890", "-123456789012345678901234567890"},
    };
    for (const decimal_case& c : cases) {
        // Both readers must give the same outcome for each case, so lu takes a minus sign too.
        EXPECT_EQ(decimal_outcome(Procfs::detail::lu, c.text), c.expected) << "lu " << c.text;
        EXPECT_EQ(decimal_outcome(Procfs::detail::ld, c.text), c.expected) << "ld " << c.text;
    }
}

TEST(ProcfsDecimal, SexpReader) {
    const parenlib::Sexp::t list = parenlib::Sexp::list({parenlib::Sexp::atom("1")});
    EXPECT_EQ(raised_text([&] { Procfs::detail::bigint_of_sexp(list); }, list),
              "Of_sexp_error (Failure\"big_int_of_sexp: atom needed\") on <input>");
    const parenlib::Sexp::t bad = parenlib::Sexp::atom("1x");
    EXPECT_EQ(raised_text([&] { Procfs::detail::bigint_of_sexp(bad); }, bad),
              "Of_sexp_error (Failure\"big_int_of_sexp: (Failure \\\"invalid digit\\\")\") on "
              "<input>");
    // The value does not fit in 64 bits, so this fails if the converter narrows it.
    EXPECT_EQ(Procfs::detail::bigint_of_sexp(parenlib::Sexp::atom("-99999999999999999999")),
              Procfs::bigint("-99999999999999999999"));
}

TEST(ProcfsInode, OfStringAndForms) {
    struct inode_case {
        std::string text;
        std::string expected;
    };
    // Decimal text stops at the signed 64-bit limits, but hexadecimal text may fill all 64 bits
    // and wraps, so sixteen f digits give -1. Unlike the decimal readers, this one takes base
    // prefixes and inner underscores and refuses a plus sign and blanks.
    const std::vector<inode_case> cases = {
        {"0x10", "16"},
        {"0X10", "16"},
        {"0o17", "15"},
        {"0b101", "5"},
        {"1_000", "1000"},
        {"-12", "-12"},
        {"9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", "(Failure int_of_string)"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"0xffffffffffffffff", "-1"},
        {"_1", "(Failure int_of_string)"},
        {"+1", "(Failure int_of_string)"},
        {"", "(Failure int_of_string)"},
        {" 1", "(Failure int_of_string)"},
        {"1 ", "(Failure int_of_string)"},
    };
    for (const inode_case& c : cases) {
        std::string out;
        const std::string failure =
            raised_text([&] { out = Inode::to_string(Inode::of_string(c.text)); });
        EXPECT_EQ(failure == "no exception" ? out : failure, c.expected) << c.text;
    }
    EXPECT_EQ(Inode::to_string(-1), "-1");
    EXPECT_EQ(mach(Inode::sexp_of_t(1234567)), "1234567");
    EXPECT_EQ(Inode::t_of_sexp(parenlib::Sexp::atom("-9223372036854775808")), INT64_MIN);
    const parenlib::Sexp::t bad = parenlib::Sexp::atom("x");
    EXPECT_EQ(raised_text([&] { Inode::t_of_sexp(bad); }, bad),
              "Of_sexp_error (Failure\"int64_of_sexp: (Failure int_of_string)\") on <input>");
}

class ProcfsStringOfFile : public testing::Test {
protected:
    std::string path(const std::string& name) const {
        // The process id keeps test runs going on at the same time from sharing a file.
        return testing::TempDir() + "procfs_string_of_file_" + std::to_string(::getpid()) + "_" +
               name;
    }
    std::string write(const std::string& name, const std::string& content) {
        const std::string p = path(name);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(p, std::ios::binary) << content;
        written_.push_back(p);
        return p;
    }
    void TearDown() override {
        for (const std::string& p : written_) {
            ::unlink(p.c_str());
        }
    }

private:
    std::vector<std::string> written_;
};

TEST_F(ProcfsStringOfFile, ReadsEveryByte) {
    EXPECT_EQ(Procfs::detail::string_of_file(write("empty", "")), "");
    std::string big;
    // 70000 bytes are more than 64 KiB, so a reader that stopped after one block of that size
    // would fail.
    for (int i = 0; i < 70000; ++i) {
        big.push_back(static_cast<char>('a' + i % 26));
    }
    // The length is given because the zero byte would otherwise end the literal.
    big += std::string("\0\r\n", 3);
    EXPECT_EQ(Procfs::detail::string_of_file(write("big", big)), big);
}

TEST_F(ProcfsStringOfFile, ProcFileOfSizeZero) {
    // The file system reports 0 bytes for a stat file, which has a whole line to read.
    const std::string text = Procfs::detail::string_of_file("/proc/self/stat");
    // The 2 covers the blank and the opening parenthesis after the process id.
    EXPECT_EQ(text.substr(0, std::to_string(::getpid()).size() + 2),
              std::to_string(::getpid()) + " (");
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(ProcfsStringOfFile, MissingFile) {
    const std::string missing = path("missing");
    EXPECT_EQ(raised_text([&] { Procfs::detail::string_of_file(missing); }),
              "(Sys_error\"" + missing + ": No such file or directory\")");
}

}  // namespace procfs_common_test
