/*
 * Pins the exact bytes that infos, their messages, S-expressions and errors take in binary form,
 * and checks that reading those bytes back loses nothing. The `dump` and `load` helpers fix the
 * info codec, so a test compares either bytes with a literal or a value with its reread copy.
 * Dumping forces whatever the info had deferred, so what `load` returns has no computation left to
 * run.
 */
#include "base/plinth/lib/core/info_bin.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/wirepack/lib/utils.hpp"

namespace {

using namespace plinth;
using bin_test::Bytes;

Bytes dump(const Info::t& info) {
    return bin_test::dump<Info::Bin_io>(info);
}
Info::t load(const Bytes& bytes) {
    return bin_test::load<Info::Bin_io>(bytes);
}

TEST(Info_bin, bytes_of_each_constructor) {
    // Each form starts with a byte for its constructor, and strings carry their length first:
    // "hello" is 0x01, then 5, then its five letters.
    EXPECT_EQ(dump(Info::of_string("hello")), (Bytes{0x01, 0x05, 'h', 'e', 'l', 'l', 'o'}));
    // After the tag comes the converted value as an S-expression, 0x00 for an atom of two
    // characters, and the last 0x00 says that no source position was given.
    EXPECT_EQ(dump(Info::create("tag", int64_t{13}, parenlib::Conv::sexp_of_int)),
              (Bytes{0x03, 0x03, 't', 'a', 'g', 0x00, 0x02, '1', '3', 0x00}));
    EXPECT_EQ(dump(Info::of_list({})), (Bytes{0x06, 0x00, 0x00}));
    // The limit is an optional value in front of the item count: 0x00 when absent, 0x01 and the
    // number when present. An empty list thus takes three bytes without a limit and four with one.
    EXPECT_EQ(dump(Info::of_list({}, {.max_items = 2})), (Bytes{0x06, 0x01, 0x02, 0x00}));
    EXPECT_EQ(dump(Info::tag(Info::of_string("a"), "t")),
              (Bytes{0x04, 0x01, 't', 0x01, 0x01, 'a'}));
}

TEST(Info_bin, a_failed_part_travels_as_could_not_construct) {
    const Info::t info = Info::of_thunk([]() -> std::string { throw parenlib::Not_found(); });
    const Bytes bytes = dump(info);
    ASSERT_FALSE(bytes.empty());
    // The exception does not escape from `dump`; the failure itself is what gets written, under
    // constructor 0x00.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(Info::to_string_hum(load(bytes)), Info::to_string_hum(info));
}

TEST(Info_bin, round_trips_keep_text_and_sexp_and_run_nothing) {
    int runs = 0;
    const Info::t nested = Info::of_list(
        {Info::tag_arg(Info::of_string("inner"), "arg", int64_t{7}, parenlib::Conv::sexp_of_int),
         Info::create("here", std::string("x"), parenlib::Conv::sexp_of_string,
                      {.here = Source_code_position::t{"f.ml", 3, 4, 5}}),
         Info::of_exn(std::make_exception_ptr(parenlib::Failure("boom")),
                      {.backtrace = Info::Given{"trace"}}),
         Info::of_thunk([&] {
             ++runs;
             return std::string("lazy");
         })},
        {.max_items = 3});
    const Bytes bytes = dump(nested);
    // The first dump ran the thunk. The renderings and the second dump below must reuse its
    // result, which is why the count is checked again at the end.
    EXPECT_EQ(runs, 1);
    const Info::t back = load(bytes);
    EXPECT_EQ(Info::to_string_hum(back), Info::to_string_hum(nested));
    EXPECT_EQ(Info::sexp_of_t(back), Info::sexp_of_t(nested));
    EXPECT_EQ(dump(back), bytes);
    EXPECT_EQ(runs, 1);
}

TEST(Info_bin, unknown_constructors) {
    auto failure = [](const Bytes& bytes) { return bin_test::read_failure<Info::Bin_io>(bytes); };
    // The reported position is the one after the offending byte: 0x08 is the first byte, so the
    // failure is at 1, while below a valid message byte precedes the bad S-expression byte and
    // gives 2.
    EXPECT_EQ(failure({0x08}), "Sum_tag / info.Message.t at 1");
    EXPECT_EQ(failure({0x02, 0x02}), "Sum_tag / info.Sexp.t at 2");
}

TEST(Info_bin, sexps_and_errors_have_their_forms) {
    using Sexp_bin = Info::detail::Sexp::Bin_io;
    const Info::detail::Sexp::t sexp =
        parenlib::Sexp::list({parenlib::Sexp::atom("a"), parenlib::Sexp::list({})});
    // A list is 0x01 and its item count, an atom 0x00 and its text: two items, the atom "a", then
    // a list of zero items.
    const Bytes sexp_bytes{0x01, 0x02, 0x00, 0x01, 'a', 0x01, 0x00};
    EXPECT_EQ(bin_test::dump<Sexp_bin>(sexp), sexp_bytes);
    EXPECT_EQ(bin_test::load<Sexp_bin>(sexp_bytes), sexp);
    EXPECT_EQ(bin_test::read_failure<Sexp_bin>({0x02}), "Sum_tag / info.Sexp.t at 1");

    const Bytes error_bytes{0x01, 0x02, 'n', 'o'};
    EXPECT_EQ(bin_test::dump<Error::Bin_io>(Error::of_string("no")), error_bytes);
    EXPECT_EQ(Error::to_string_hum(bin_test::load<Error::Bin_io>(error_bytes)), "no");
}

TEST(Info_bin, messages_have_the_bytes_of_their_infos) {
    using Message_bin = Info::detail::Message::Bin_io;
    namespace M = Info::detail::Message;
    const parenlib::Sexp::t a = parenlib::Sexp::atom("a");
    struct row {
        const char* name;
        Info::detail::Message::t message;
        Bytes bytes;
    };
    // The rows build messages directly, without an info around them. In "of_list", 0x06 is
    // followed by the limit (0x01, 0x02), one item, and that item's own bytes, 0x02 for an
    // S-expression and then the atom.
    const std::vector<row> rows = {
        {"could_not_construct", M::Could_not_construct{a}, {0x00, 0x00, 0x01, 'a'}},
        {"string", M::String{"hi"}, {0x01, 0x02, 'h', 'i'}},
        {"tag_t", M::Tag_t{"t", M::share(M::String{"b"})}, {0x04, 0x01, 't', 0x01, 0x01, 'b'}},
        {"of_list",
         M::Of_list{2, {M::share(M::Sexp{a})}},
         {0x06, 0x01, 0x02, 0x01, 0x02, 0x00, 0x01, 'a'}},
        {"with_backtrace",
         M::With_backtrace{M::share(M::String{""}), "bt"},
         {0x07, 0x01, 0x00, 0x02, 'b', 't'}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Message_bin::bin_size_t(r.message), static_cast<int64_t>(r.bytes.size()));
        EXPECT_EQ(bin_test::dump<Message_bin>(r.message), r.bytes);
        EXPECT_EQ(bin_test::dump<Message_bin>(bin_test::load<Message_bin>(r.bytes)), r.bytes);
        // An info read from a message's bytes must write the same bytes again, so the two codecs
        // are interchangeable on the wire.
        EXPECT_EQ(dump(load(r.bytes)), r.bytes);
    }
    EXPECT_EQ(bin_test::read_failure<Message_bin>({0x08}), "Sum_tag / info.Message.t at 1");
}

TEST(Info_bin, deep_messages_do_not_recurse) {
    // 200000 nested `Tag_t`s around a string.
    constexpr int depth = 200000;
    Bytes bytes;
    for (int i = 0; i < depth; ++i) {
        bytes.insert(bytes.end(), {0x04, 0x00});
    }
    // The innermost part is a backtrace form, 0x07, holding an empty string and the text "b". With
    // two bytes per tag in front, the whole input is 400005 bytes.
    bytes.insert(bytes.end(), {0x07, 0x01, 0x00, 0x01, 'b'});
    const Info::t info = load(bytes);
    EXPECT_EQ(Info::Bin_io::bin_size_t(info), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(dump(info), bytes);
}

}  // namespace
