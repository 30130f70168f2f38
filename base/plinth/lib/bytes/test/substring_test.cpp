/*
 * Exercises views onto part of a byte string, one kind backed by a std::string held through a
 * shared_ptr and one backed by a Bigstring. Whether a view shares its base or owns a copy is found
 * out by writing through the view and then reading the base. The other tests cover narrowing,
 * blits in both directions and concatenation, and compare failures by exception type and exact
 * message, so the wording of those messages is part of what is checked.
 */
#include "base/plinth/lib/bytes/substring.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/bytes/substring_intf.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"

namespace plinth {
namespace {

// Checked at compile time: if either type stops meeting the interface, the build fails before any
// test runs.
static_assert(Substring_intf::S<Substring> && Substring_intf::S<Bigsubstring>);
// A base description is not a kind of substring.
static_assert(!Substring_intf::S<Make_substring::String_base>);

using test::message_of;

// The test keeps its own handle to the base, which lets it see bytes written through a view.
std::shared_ptr<std::string> shared(std::string s) {
    return std::make_shared<std::string>(std::move(s));
}

TEST(Substring, OfStringSharesAndOfBigstringCopies) {
    auto s = shared("abcdef");
    Substring::t v = Substring::of_string(s);
    Substring::blit_from_string(v, "XY", 0, 2);
    EXPECT_EQ(*s, "XYcdef");

    Bigstring::t big = Bigstring::of_string("abcdef");
    Substring::t copy = Substring::of_bigstring(big);
    Substring::blit_from_string(copy, "Q", 0, 1);
    EXPECT_EQ(Bigstring::to_string(big), "abcdef");

    // The pairing is reversed for the other kind: a Bigstring base is shared here, while a
    // std::string is copied.
    Bigsubstring::t shared_view = Bigsubstring::of_bigstring(big);
    Bigsubstring::blit_from_string(shared_view, "Q", 0, 1);
    EXPECT_EQ(Bigstring::to_string(big), "Qbcdef");

    std::string text = "hello";
    Bigsubstring::t copied = Bigsubstring::of_string(text);
    Bigsubstring::blit_from_string(copied, "J", 0, 1);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(Bigsubstring::to_string(copied), "Jello");
}

TEST(Substring, CreateAndNarrowing) {
    auto s = shared("abcdef");
    // A start equal to the length is legal and gives an empty view; 7 is the first start refused
    // for six bytes.
    Substring::t end = Substring::create(s, {.pos = 6});
    EXPECT_EQ(Substring::pos(end), 6);
    EXPECT_EQ(Substring::length(end), 0);
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Substring::create(s, {.pos = 7}); }),
              "Start position after the end: 7 > 6");
    Substring::t v = Substring::create(s, {.pos = 1, .len = 4});
    EXPECT_EQ(Substring::to_string(v), "bcde");
    // Each row applies op with count n to v and gives the position and length expected of the
    // result.
    struct row {
        Substring::t (*op)(const Substring::t&, int64_t);
        int64_t n;
        int64_t pos;
        int64_t len;
    };
    // v has pos 1 and len 4, so it ends at 5. suffix 2 starts at 5 - 2 = 3, and drop_prefix -2
    // moves the start back to -1 and the length up to 6. With INT64_MIN, drop_prefix has a length
    // of 4 + 2^63, which wraps round to INT64_MIN + 4.
    for (const row& r :
         std::vector<row>{{Substring::prefix, 0, 1, 0},
                          {Substring::suffix, 0, 5, 0},
                          {Substring::drop_prefix, 4, 5, 0},
                          {Substring::drop_suffix, 1, 1, 3},
                          {Substring::prefix, 2, 1, 2},
                          {Substring::suffix, 2, 3, 2},
                          // Negative counts reach outside the view; past the
                          // integers the length comes out negative.
                          {Substring::drop_prefix, -2, -1, 6},
                          {Substring::drop_prefix, INT64_MIN, INT64_MIN + 1, INT64_MIN + 4},
                          {Substring::drop_suffix, INT64_MIN, 1, INT64_MIN + 4},
                          {Substring::suffix, INT64_MIN, INT64_MIN + 5, INT64_MIN}}) {
        // Only position and length are compared, because some of these views lie outside the base
        // and their bytes must not be read.
        Substring::t x = r.op(v, r.n);
        EXPECT_EQ(Substring::pos(x), r.pos);
        EXPECT_EQ(Substring::length(x), r.len);
    }
    // A count of 5 is one more than v holds, and each operation reports it under its own name.
    for (auto [op, name] :
         std::vector<std::pair<Substring::t (*)(const Substring::t&, int64_t), std::string>>{
             {Substring::prefix, "Substring.prefix"},
             {Substring::suffix, "Substring.suffix"},
             {Substring::drop_prefix, "Substring.drop_prefix"},
             {Substring::drop_suffix, "Substring.drop_suffix"}}) {
        EXPECT_EQ(message_of<parenlib::Failure>([&] { op(v, 5); }), name);
    }
}

TEST(Substring, BlitsAndTheirFailures) {
    Bigsubstring::t v = Bigsubstring::create(Bigstring::of_string("abcdef"), {.pos = 1, .len = 3});
    // The source is longer than the view's three bytes. The unchanged base afterwards shows that
    // nothing was written before the refusal.
    EXPECT_EQ(message_of<parenlib::Failure>([&] {
                  Bigsubstring::blit_from_bigstring(v, Bigstring::of_string("12345"), 0, 5);
              }),
              "Substring.blit_from_bigstring len > substring length : 5 > 3");
    EXPECT_EQ(Bigstring::to_string(Bigsubstring::base(v)), "abcdef");
    // The 3 is an offset into the source, not the view: "45" lands on the view's first two bytes,
    // replacing "bc".
    Bigsubstring::blit_from_bigstring(v, Bigstring::of_string("12345"), 3, 2);
    EXPECT_EQ(Bigstring::to_string(Bigsubstring::base(v)), "a45def");
    std::string dst = "......";
    Bigsubstring::blit_to_string(v, dst, 2);
    EXPECT_EQ(dst, "..45d.");
    // A destination that is too short raises Invalid_argument, whereas a source too long for the
    // view raises Failure.
    EXPECT_EQ(
        message_of<parenlib::Invalid_argument>([&] { Bigsubstring::blit_to_string(v, dst, 4); }),
        "blit_bigstring_string: pos (4) + len (3) > total_len (6)");

    Substring::t w = Substring::of_string(shared("xyz"));
    EXPECT_EQ(message_of<parenlib::Failure>([&] { Substring::blit_from_string(w, "abcd", 0, 4); }),
              "Substring.blit_from_string len > substring length : 4 > 3");
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Substring::blit_to_string(w, dst, 5); }),
              "String.blit");
    Bigstring::t big = Bigstring::of_string("....");
    Substring::blit_to_bigstring(w, big, 1);
    EXPECT_EQ(Bigstring::to_string(big), ".xyz");
}

TEST(Substring, ConcatAndCopies) {
    auto s = shared("hello world");
    // The parts are listed out of base order, so the result shows that concatenation follows the
    // vector and not the positions.
    std::vector<Substring::t> parts = {Substring::create(s, {.pos = 6, .len = 5}),
                                       Substring::create(s, {.pos = 5, .len = 1}),
                                       Substring::create(s, {.pos = 0, .len = 5})};
    EXPECT_EQ(Substring::concat_string(parts), "world hello");
    EXPECT_EQ(Bigstring::to_string(Substring::concat_bigstring(parts)), "world hello");
    Substring::t c = Substring::concat(parts);
    EXPECT_EQ(*Substring::base(c), "world hello");
    EXPECT_EQ(Substring::concat_string({}), "");
    EXPECT_EQ(Substring::length(Substring::concat({})), 0);
    // Lengths that add past the integers: no allocation can hold them.
    Substring::t wide = Substring::drop_prefix(parts[0], -(INT64_MAX / 2));
    // Each wide view has length 5 + INT64_MAX / 2, so two of them add up to INT64_MAX + 9.
    EXPECT_THROW(Substring::concat_string({wide, wide}), std::bad_alloc);
    EXPECT_THROW(Substring::concat({wide, wide}), std::bad_alloc);
    std::string copy = Substring::to_string(parts[0]);
    // The replacement has the same length, so the view's range still fits. The string taken
    // earlier keeps the old bytes, while a copy made from the view now gets the new ones.
    s->replace(6, 5, "WORLD");
    EXPECT_EQ(copy, "world");
    EXPECT_EQ(Bigstring::to_string(Substring::to_bigstring(parts[0])), "WORLD");
    EXPECT_EQ(
        Bigsubstring::concat_string({Bigsubstring::of_string("ab"), Bigsubstring::of_string("cd")}),
        "abcd");
}

}  // namespace
}  // namespace plinth
