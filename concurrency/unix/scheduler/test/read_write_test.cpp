#include "concurrency/unix/scheduler/read_write.hpp"

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/reader.hpp"

namespace nimbic {
namespace {

using Key = Read_write::Key::t;
using Pair = Read_write::t<int64_t>;

TEST(ReadWrite, CreateWithPutsZeroOnTheOtherSide) {
    EXPECT_EQ(Read_write::create_with<int64_t>(Key::Write, 5, 0), (Pair{0, 5}));
    EXPECT_EQ(Read_write::create_with<int64_t>(Key::Read, 5, 0), (Pair{5, 0}));
    EXPECT_EQ(Read_write::Key::flip(Key::Read), Key::Write);
}

// The write side is computed first by the constructors and maps, the read side is visited
// first by everything else.
TEST(ReadWrite, CallOrder) {
    int64_t n = 0;
    auto counter = [&] { return ++n; };
    EXPECT_EQ(Read_write::create_fn(counter), (Pair{2, 1}));
    n = 0;
    EXPECT_EQ(Read_write::createi([&](Key) { return ++n; }), (Pair{2, 1}));
    n = 0;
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
    auto prepended =
        Read_write::foldi(Pair{1, 2}, std::vector<Entry>{}, [](std::vector<Entry> acc, auto kv) {
            acc.insert(acc.begin(), Entry(kv.first, kv.second));
            return acc;
        });
    EXPECT_EQ(prepended, (std::vector<Entry>{{Key::Write, 2}, {Key::Read, 1}}));

    Pair p{1, 2};
    std::vector<Key> keys;
    Read_write::replace_all(p, [&](Key k, int64_t v) {
        keys.push_back(k);
        return v * 10;
    });
    EXPECT_EQ(keys, (std::vector<Key>{Key::Read, Key::Write}));
    EXPECT_EQ(p, (Pair{10, 20}));
    Read_write::replace(p, Key::Write, [](int64_t v) { return v + 1; });
    Read_write::set(p, Key::Read, int64_t{7});
    EXPECT_EQ(p, (Pair{7, 21}));
}

TEST(ReadWrite, ExistsAndForAllStopEarly) {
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
    EXPECT_EQ(Read_write::t_of_sexp<int64_t>(of_string("((write 1) (read 2))")), (Pair{2, 1}));
    try {
        Read_write::t_of_sexp<int64_t>(of_string("((read 1))"));
        ADD_FAILURE() << "read a pair without its write field";
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        EXPECT_NE(std::string(e.what()).find("write"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Read_write::Key::t_of_sexp(of_string("Write")), Key::Write);
    EXPECT_EQ(parenlib::Sexp::to_string(Read_write::Key::sexp_of_t(Key::Read)), "Read");
    for (const char* bad : {"read", "(Read)", "Both"}) {
        EXPECT_THROW(Read_write::Key::t_of_sexp(of_string(bad)), parenlib::Conv::Of_sexp_error)
            << bad;
    }
}

}  // namespace
}  // namespace nimbic
