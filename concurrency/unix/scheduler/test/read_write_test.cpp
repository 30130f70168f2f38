/*
 * Checks a pair with a read side and a write side: how it is built, walked, changed, restricted by
 * access and turned into S-expressions. Pairs are written read side first, so Pair{0, 5} reads 0
 * and writes 5. Callbacks count their calls or append what they see, which makes the order of the
 * two sides part of the values compared. Which access forms can be changed is settled by
 * static_asserts at compile time, before any test runs.
 */
#include "concurrency/unix/scheduler/read_write.hpp"

#include <concepts>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/reader.hpp"

namespace nimbic {
namespace {

using Key = Read_write::Key::t;
using Pair = Read_write::t<int64_t>;
using Mutable = Read_write::Mutable::t<int64_t>;

TEST(ReadWrite, CreateWithPutsZeroOnTheOtherSide) {
    // The second argument goes to the side the key names and the third to the other side, so
    // Key::Write with 5 and 0 gives read 0 and write 5.
    EXPECT_EQ(Read_write::create_with(Key::Write, int64_t{5}, int64_t{0}), (Pair{0, 5}));
    EXPECT_EQ(Read_write::create_with(Key::Read, int64_t{5}, int64_t{0}), (Pair{5, 0}));
    EXPECT_EQ(Read_write::Key::flip(Key::Read), Key::Write);
}

// The write side is computed first by the constructors and maps, the read side is visited
// first by everything else.
TEST(ReadWrite, CallOrder) {
    int64_t n = 0;
    auto counter = [&] { return ++n; };
    // The write side takes the first count, 1, and the read side the second, 2. The opposite order
    // would give {1, 2}.
    EXPECT_EQ(Read_write::create_fn(counter), (Pair{2, 1}));
    n = 0;
    EXPECT_EQ(Read_write::createi([&](Key) { return ++n; }), (Pair{2, 1}));
    n = 0;
    // Write goes first, 20 + 1 = 21, then read, 10 + 2 = 12. Visiting read first would give {11,
    // 22}.
    EXPECT_EQ(Read_write::map(Pair{10, 20}, [&](int64_t v) { return v + ++n; }), (Pair{12, 21}));
    n = 0;
    EXPECT_EQ(Read_write::mapi(Pair{10, 20}, [&](Key, int64_t v) { return v + ++n; }),
              (Pair{12, 21}));

    std::vector<int64_t> seen;
    Read_write::iter(Pair{1, 2}, [&](int64_t v) { seen.push_back(v); });
    Read_write::iteri(Pair{3, 4}, [&](Key, int64_t v) { seen.push_back(v); });
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(Read_write::fold(Pair{1, 2}, std::vector<int64_t>{},
                               [](std::vector<int64_t> acc, int64_t v) {
                                   acc.push_back(v);
                                   return acc;
                               }),
              (std::vector<int64_t>{1, 2}));

    using Entry = std::pair<Key, int64_t>;
    // Each entry is put in front of the earlier ones, so the side visited last ends up first:
    // {Read, 1} goes in, then {Write, 2} lands before it.
    auto prepended =
        Read_write::foldi(Pair{1, 2}, std::vector<Entry>{}, [](std::vector<Entry> acc, auto kv) {
            acc.insert(acc.begin(), Entry(kv.first, kv.second));
            return acc;
        });
    EXPECT_EQ(prepended, (std::vector<Entry>{{Key::Write, 2}, {Key::Read, 1}}));

    Mutable p{1, 2};
    // The keys are recorded apart from the values because v * 10 gives {10, 20} whichever side is
    // visited first.
    std::vector<Key> keys;
    Read_write::replace_all(p, [&](Key k, int64_t v) {
        keys.push_back(k);
        return v * 10;
    });
    EXPECT_EQ(keys, (std::vector<Key>{Key::Read, Key::Write}));
    EXPECT_EQ(p, (Mutable{10, 20}));
    Read_write::replace(p, Key::Write, [](int64_t v) { return v + 1; });
    Read_write::set(p, Key::Read, int64_t{7});
    EXPECT_EQ(p, (Mutable{7, 21}));

    // A function that sets the side it replaces still sees the content of the call.
    Read_write::replace(p, Key::Write, [&p](const int64_t& v) {
        // v is a reference: if it pointed into p, this set would turn it into 0 and the result
        // would be 1. The 22 expected below is 21 + 1, from the value held when the call began.
        Read_write::set(p, Key::Write, int64_t{0});
        return v + 1;
    });
    EXPECT_EQ(p, (Mutable{7, 22}));
    Read_write::replace_all(p, [&p](Key k, const int64_t& v) {
        // Here each side is zeroed before its value is used. With references into p both results
        // would be 0 instead of 7 * 2 = 14 and 22 * 2 = 44.
        Read_write::set(p, k, int64_t{0});
        return v * 2;
    });
    EXPECT_EQ(p, (Mutable{14, 44}));
}

TEST(ReadWrite, ExistsAndForAllStopEarly) {
    // One counter serves both calls. The read side alone settles each: 1 == 1 ends exists and 1 !=
    // 2 ends for_all, so the total is 2, where visiting both sides each time would give 4.
    int64_t calls = 0;
    EXPECT_TRUE(Read_write::exists(Pair{1, 2}, [&](int64_t v) {
        ++calls;
        return v == 1;
    }));
    EXPECT_FALSE(Read_write::for_all(Pair{1, 2}, [&](int64_t v) {
        ++calls;
        return v == 2;
    }));
    EXPECT_EQ(calls, 2);
}

TEST(ReadWrite, SexpForms) {
    using parenlib::Sexp::of_string;
    EXPECT_EQ(
        parenlib::Sexp::to_string(Read_write::sexp_of_t(parenlib::Conv::sexp_of_int, Pair{1, 2})),
        "((read 1)(write 2))");
    // Fields are matched by name, not by position: write comes first in the text, yet its 1 lands
    // on the write side.
    EXPECT_EQ(Read_write::t_of_sexp<int64_t>(of_string("((write 1) (read 2))")), (Pair{2, 1}));
    try {
        Read_write::t_of_sexp<int64_t>(of_string("((read 1))"));
        // Without this line a reader that accepted the incomplete record would let the test pass,
        // since nothing would be thrown.
        ADD_FAILURE() << "read a pair without its write field";
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        EXPECT_NE(std::string(e.what()).find("write"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Read_write::Key::t_of_sexp(of_string("Write")), Key::Write);
    EXPECT_EQ(parenlib::Sexp::to_string(Read_write::Key::sexp_of_t(Key::Read)), "Read");
    // A key must be a bare atom with the exact capital: "read" fails on case, "(Read)" is a list
    // and "Both" names neither side.
    for (const char* bad : {"read", "(Read)", "Both"}) {
        EXPECT_THROW(Read_write::Key::t_of_sexp(of_string(bad)), parenlib::Conv::Of_sexp_error)
            << bad;
    }
}

// True when all three changing calls compile and get gives a non-const reference. One requirement
// that fails is enough to make it false, so the negated asserts below tell that a form is not
// fully writable, not which call it refuses.
template <typename P>
concept writable = requires(P& p) {
    Read_write::set(p, Key::Read, typename P::element{});
    Read_write::replace(p, Key::Read, [](const typename P::element& v) { return v; });
    Read_write::replace_all(p, [](Key, const typename P::element& v) { return v; });
    { Read_write::get(p, Key::Read) } -> std::same_as<typename P::element&>;
};
static_assert(writable<Mutable>);
static_assert(!writable<Pair>);
static_assert(!writable<Read_write::Immutable::t<int64_t>>);
static_assert(!writable<Read_write::Read_only::t<int64_t>>);

TEST(ReadWrite, AccessForms) {
    const Read_write::Read_only::t<int64_t> seen =
        Read_write::create<Read_write::read_only>(int64_t{1}, int64_t{2});
    // The copy has its own storage: setting its write side to 5 must leave the 2 in the pair it
    // came from.
    Mutable own = Read_write::copy<Read_write::read_write>(seen);
    Read_write::set(own, Key::Write, int64_t{5});
    EXPECT_EQ(Read_write::get(seen, Key::Write), 2);
    EXPECT_EQ(Read_write::copy(own), (Pair{1, 5}));
    EXPECT_EQ(Read_write::map(own, [](int64_t v) { return v * 2; }), (Mutable{2, 10}));
}

// Every form writes the one record form; each reader names its form in its errors.
TEST(ReadWrite, SexpFormsOfEveryAccess) {
    using parenlib::Sexp::of_string;
    const parenlib::Sexp::t written =
        Read_write::sexp_of_any(parenlib::Conv::sexp_of_int, Mutable{3, 4});
    EXPECT_EQ(parenlib::Sexp::to_string(written), "((read 3)(write 4))");
    EXPECT_EQ(Read_write::sexp_of_t(Pair{3, 4}), written);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((Read_write::any_of_sexp<int64_t, Read_write::read_write>(written)), (Mutable{3, 4}));
    EXPECT_EQ(Read_write::Mutable::t_of_sexp<int64_t>(written), (Mutable{3, 4}));
    EXPECT_EQ(Read_write::Read_only::t_of_sexp<int64_t>(written).write(), 4);
    EXPECT_EQ(Read_write::Immutable::t_of_sexp<int64_t>(written), (Pair{3, 4}));
    EXPECT_EQ(parenlib::of_sexp<Pair>(written), (Pair{3, 4}));

    struct reader_case {
        // Text the error message must contain. No location in the table is a substring of another,
        // so a message that names the wrong reader fails the check.
        const char* location;
        std::function<void(const parenlib::Sexp::t&)> read;
    };
    const std::vector<reader_case> cases = {
        {"read_write.any", [](const auto& s) { Read_write::any_of_sexp<int64_t>(s); }},
        {"read_write.t", [](const auto& s) { Read_write::t_of_sexp<int64_t>(s); }},
        {"read_write.Immutable.t",
         [](const auto& s) { Read_write::Immutable::t_of_sexp<int64_t>(s); }},
        {"read_write.Read_only.t",
         [](const auto& s) { Read_write::Read_only::t_of_sexp<int64_t>(s); }},
        {"read_write.Mutable.t", [](const auto& s) { Read_write::Mutable::t_of_sexp<int64_t>(s); }},
    };
    for (const reader_case& c : cases) {
        try {
            c.read(of_string("((read 1))"));
            ADD_FAILURE() << c.location << " read a pair without its write field";
        } catch (const parenlib::Conv::Of_sexp_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.location), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace nimbic
