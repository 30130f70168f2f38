/*
 * Pins down the text line, S-expression and binary forms of a log message, together with the level
 * names and their order of verbosity. Message tests run in a fixture that fixes the time zone
 * first, since expected strings contain a printed time. Binary tests share a helper that turns a
 * message into a string of bytes, which they then index, patch or read back. Failure tests compare
 * the text of the raised error.
 */
#include "concurrency/extra/log/log_message.hpp"

#include <gtest/gtest.h>

#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "concurrency/extra/log/log_level_bin.hpp"
#include "concurrency/extra/log/test/log_test_util.hpp"

namespace nimbic {
namespace {

using Log::Level::t;
using parenlib::Sexp::of_string;
using test::raised_by;
namespace Level = Log::Level;
namespace Message = Log::Message;

class LogMessage : public ::testing::Test {
protected:
    void SetUp() override { test::pin_utc(); }
};

TEST(LogLevel, TextForms) {
    for (auto [l, text] : {std::pair{t::Debug, "Debug"}, {t::Info, "Info"}, {t::Error, "Error"}}) {
        EXPECT_EQ(Level::to_string(l), text);
        EXPECT_EQ(Level::of_string(text), l);
        EXPECT_EQ(parenlib::Sexp::to_string_mach(Level::sexp_of_t(l)), text);
        EXPECT_EQ(Level::t_of_sexp(parenlib::Sexp::atom(text)), l);
    }
    // The name must match in case too, and the rejected input is echoed, which leaves a trailing
    // space for the empty string.
    EXPECT_EQ(raised_by([] { Level::of_string("debug"); }), "not a valid level debug");
    EXPECT_EQ(raised_by([] { Level::of_string(""); }), "not a valid level ");
}

TEST(LogLevel, ReaderFailures) {
    // An unknown name is reported ahead of its arguments: (Other x) fails as unmatched, whereas
    // (Info) names a real level and fails for being a list.
    const std::pair<const char*, const char*> cases[] = {
        {"info", "log.Level.t_of_sexp: no matching variant found"},
        {"Warning", "log.Level.t_of_sexp: no matching variant found"},
        {"(Info)", "log.Level.t_of_sexp: polymorphic variant does not take arguments"},
        {"((Info))", "log.Level.t_of_sexp: a nested list is an invalid polymorphic variant"},
        {"()", "log.Level.t_of_sexp: the empty list is an invalid polymorphic variant"},
        {"(Other x)", "log.Level.t_of_sexp: no matching variant found"},
    };
    for (auto [input, expected] : cases) {
        std::string got = raised_by([&] { Level::t_of_sexp(of_string(input)); });
        EXPECT_NE(got.find(expected), std::string::npos) << input << ": " << got;
    }
}

TEST(LogLevel, Verbosity) {
    const t levels[] = {t::Debug, t::Info, t::Error};
    // Rows are the first argument, columns the second. The Info row is false, true, true: less
    // verbose than Debug, equal to itself, more verbose than Error.
    const bool table[3][3] = {{true, true, true}, {false, true, true}, {false, false, true}};
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(Level::detail::equal_or_more_verbose_than(levels[a], levels[b]), table[a][b])
                << a << " " << b;
        }
    }
}

// The bytes of a message's binary form.
std::string binary(const Message::t& m) {
    // The buffer gets exactly the announced size. Writing starts at 0, so the returned end
    // position must equal that size, and a size function out of step with the writer fails here.
    int64_t n = Message::Bin_io::bin_size_t(m);
    parenlib::Bigstring::t b = parenlib::Bigstring::create(n);
    EXPECT_EQ(Message::Bin_io::bin_write_t(b, 0, m), n);
    return parenlib::Bigstring::sub_string(b, 0, n);
}

TEST_F(LogMessage, LevelTagsInTheBinaryForm) {
    const std::pair<t, uint32_t> tags[] = {
        {t::Debug, 0xD4998467}, {t::Info, 0x6128C91D}, {t::Error, 0x0CAE7751}};
    for (auto [l, tag] : tags) {
        std::string bytes = binary(test::message_at(0, l, ""));
        // Eight bytes of time, five for the level (a presence byte and a four-byte tag), then one
        // each for the empty text and the empty tag list.
        ASSERT_EQ(bytes.size(), 8u + 5 + 1 + 1);
        EXPECT_EQ(bytes[8], 1);
        uint32_t got = 0;
        for (int i = 0; i < 4; ++i) {
            // The lowest byte comes first: Debug's 0xD4998467 is stored as 67 84 99 D4. Without
            // the unsigned char step, a signed char such as 0x84 would be sign-extended and set
            // the higher bits.
            got |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[9 + i])) << (8 * i);
        }
        EXPECT_EQ(got, tag);
        EXPECT_EQ(Level::detail::Bin_io::bin_size_t(l), 4);
        parenlib::Bigstring::t b = parenlib::Bigstring::of_string(bytes.substr(9, 4));
        int64_t pos = 0;
        EXPECT_EQ(Level::detail::Bin_io::bin_read_t(b, pos), l);
        EXPECT_EQ(pos, 4);
    }
}

TEST_F(LogMessage, BinaryRoundTripAndUnknownTag) {
    // With no level only its presence byte remains: 8 + 1 + 1 + 1 = 11.
    EXPECT_EQ(binary(test::message_at(0, std::nullopt, "")).size(), 11u);
    Message::t m =
        test::message_at(test::log_time, t::Error, "disk\nfull", {{"k", "v"}, {"a", ""}});
    std::string bytes = binary(m);
    parenlib::Bigstring::t b = parenlib::Bigstring::of_string(bytes);
    int64_t pos = 0;
    Message::t back = Message::Bin_io::bin_read_t(b, pos);
    EXPECT_EQ(pos, static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(back.message.is_val());
    EXPECT_EQ(Message::time(back), test::log_time);
    EXPECT_EQ(Message::level(back), t::Error);
    EXPECT_EQ(Message::message(back), "disk\nfull");
    EXPECT_EQ(Message::tags(back), m.tags);

    // A clear low bit is no tag at all; an odd value that names no level is an unknown one.
    const std::pair<unsigned char, const char*> tags[] = {{0, "Variant_tag"}, {1, "log.Level.t"}};
    for (auto [first, expected] : tags) {
        std::string bytes = binary(test::message_at(0, t::Info, ""));
        // Bytes 9 to 12 hold the level tag; clearing them and then setting the first makes the tag
        // 0 or 1.
        bytes.replace(9, 4, std::string(4, '\0'));
        bytes[9] = static_cast<char>(first);
        parenlib::Bigstring::t b = parenlib::Bigstring::of_string(bytes);
        int64_t pos = 0;
        std::string got = raised_by([&] { Message::Bin_io::bin_read_t(b, pos); });
        EXPECT_NE(got.find(expected), std::string::npos) << got;
        // A failed read leaves the position where it was.
        EXPECT_EQ(pos, 0);
    }
}

TEST_F(LogMessage, TextLine) {
    const std::string time = "2026-12-12 23:00:00.000000Z";
    EXPECT_EQ(
        Message::detail::to_write_only_text(test::message_at(test::log_time, std::nullopt, "hi")),
        time + " hi");
    EXPECT_EQ(Message::detail::to_write_only_text(test::message_at(test::log_time, t::Error, "hi")),
              time + " Error hi");
    // The tags do not appear in the text line, and a newline in the message stays as it is.
    EXPECT_EQ(Message::detail::to_write_only_text(
                  test::message_at(test::log_time, t::Info, "a\nb", {{"k", "v"}})),
              time + " Info a\nb");
}

TEST_F(LogMessage, SexpForm) {
    std::string time = parenlib::Sexp::to_string_mach(plinth::Time::sexp_of_t(test::log_time));
    Message::t bare = test::message_at(test::log_time, std::nullopt, "two words");
    std::string text = parenlib::Sexp::to_string_mach(Message::sexp_of_t(bare));
    // The compact form puts a space only where two bare atoms would run together, as in (message
    // x); quotes and parentheses separate by themselves.
    EXPECT_EQ(text, "((time" + time + ")(level())(message\"two words\")(tags()))");
    Message::t back = Message::t_of_sexp(of_string(text));
    EXPECT_TRUE(back.message.is_val());
    EXPECT_EQ(Message::message(back), "two words");
    EXPECT_EQ(Message::level(back), std::nullopt);
    EXPECT_EQ(Message::time(back), test::log_time);

    Message::t tagged = test::message_at(test::log_time, t::Info, "x", {{"k", "v w"}});
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Message::sexp_of_t(tagged)),
              "((time" + time + ")(level(Info))(message x)(tags((k\"v w\"))))");
}

TEST_F(LogMessage, SexpReaderFailures) {
    // A message without a level must still carry (level()); leaving the field out is an error,
    // just as for tags.
    const std::pair<const char*, const char*> cases[] = {
        {"((time(2026-12-12 23:00:00.000000))(level())(message x))",
         "log.Message.T.t_of_sexp: the following record elements were undefined: tags"},
        {"((time(2026-12-12 23:00:00.000000))(message x)(tags()))",
         "log.Message.T.t_of_sexp: the following record elements were undefined: level"},
        {"((time(2026-12-12 23:00:00.000000))(level())(message x)(tags((a b c))))",
         "log.Message.T.t_of_sexp: tuple of size 2 expected"},
        {"((time(2026-12-12 23:00:00.000000))(level((Warning)))(message x)(tags()))",
         "log.Level.t_of_sexp"},
    };
    for (auto [input, expected] : cases) {
        std::string got = raised_by([&] { Message::t_of_sexp(of_string(input)); });
        EXPECT_NE(got.find(expected), std::string::npos) << input << ": " << got;
    }
}

TEST_F(LogMessage, LazyTextRunsOnceAndFailsTheSameWay) {
    int runs = 0;
    Message::t ok =
        Message::detail::create(t::Info, {}, plinth::Plinth_lazy::lazy_from_fun([&runs] {
                                    ++runs;
                                    return std::string("late");
                                }));
    EXPECT_EQ(runs, 0);
    // No time is passed to create, so the 27 characters of the printed time are cut off before
    // comparing.
    EXPECT_EQ(Message::detail::to_write_only_text(ok).substr(27), " Info late");
    EXPECT_EQ(Message::message(ok), "late");
    (void)Message::sexp_of_t(ok);
    EXPECT_EQ(runs, 1);

    int failures = 0;
    Message::t bad =
        Message::detail::create(std::nullopt, {}, plinth::Plinth_lazy::lazy_from_fun([&] {
                                    ++failures;
                                    throw parenlib::Failure("no text");
                                    // Not reached, but it makes the lambda return std::string;
                                    // with the throw alone the return type would be deduced as
                                    // void.
                                    return std::string();
                                }));
    EXPECT_EQ(raised_by([&] { Message::detail::to_write_only_text(bad); }), "no text");
    EXPECT_EQ(raised_by([&] { Message::sexp_of_t(bad); }), "no text");
    EXPECT_EQ(raised_by([&] { binary(bad); }), "no text");
    // Three uses failed but the function ran once: the first failure is kept and raised again.
    EXPECT_EQ(failures, 1);
}

}  // namespace
}  // namespace nimbic
