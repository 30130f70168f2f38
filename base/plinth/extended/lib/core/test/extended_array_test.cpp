/*
 * Checks arrays whose handle type carries a permission (immutable, read-only or read-write), then
 * a fold with index and a random split. The permission rules are tested at compile time by asking
 * whether a call or conversion is well formed, so a broken rule stops the build. The run-time
 * tests cover which conversions share storage and which copy, the index checks, and that the
 * written forms equal those of a plain array. The split tests pass explicit generator states and
 * compare the draws that follow, which shows how much randomness a call used.
 */
#include "base/plinth/extended/lib/core/extended_array.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

namespace Ea = plinth_extended::Extended_array;
namespace Ac = plinth_extended::Extended_array::Access_control;
using Ac::immutable;
using Ac::read_only;
using Ac::read_write;
using plinth::test::message_of;
using Ints = std::vector<int64_t>;

// What must not compile does not: writers take `read_write` handles only, and no handle
// becomes `immutable` or writable without a copy.
template <typename P>
constexpr bool can_set = requires(Ac::any<int64_t, P> a) {
    Ac::set(a, 0, 1);
};
template <typename P>
constexpr bool can_fill = requires(Ac::any<int64_t, P> a) {
    Ac::fill(a, 0, 1, 1);
};
// The source is immutable throughout and just the destination's permission varies, so a failure
// can come from the destination alone.
template <typename P>
constexpr bool can_blit_into = requires(Ac::any<int64_t, immutable> src, Ac::any<int64_t, P> dst) {
    Ac::blit(src, 0, dst, 0, 1);
};
template <typename P>
constexpr bool can_permute = requires(Ac::any<int64_t, P> a) {
    Ac::permute(a);
};
// The conversion hands out the shared vector itself, through which elements can be changed, so it
// needs a writable handle.
template <typename P>
constexpr bool can_to_array = requires(Ac::any<int64_t, P> a) {
    Ac::to_array(a);
};
// The handle shares the caller's vector. The caller can still write to it, so an immutable handle
// must not be made this way.
template <typename P>
constexpr bool can_share_as = requires(std::shared_ptr<Ints> a) {
    Ac::of_array<P>(a);
};
static_assert(can_set<read_write> && !can_set<read_only> && !can_set<immutable>);
static_assert(can_fill<read_write> && !can_fill<read_only> && !can_fill<immutable>);
static_assert(can_blit_into<read_write> && !can_blit_into<read_only> && !can_blit_into<immutable>);
static_assert(can_permute<read_write> && !can_permute<read_only> && !can_permute<immutable>);
static_assert(can_to_array<read_write> && !can_to_array<read_only> && !can_to_array<immutable>);
static_assert(can_share_as<read_write> && can_share_as<read_only> && !can_share_as<immutable>);
// Both other permissions weaken to read-only without a copy. Read-only promises nothing about
// other holders of the storage, so there is no way back from it.
static_assert(std::is_convertible_v<Ac::any<int64_t, immutable>, Ac::any<int64_t, read_only>>);
static_assert(std::is_convertible_v<Ac::any<int64_t, read_write>, Ac::any<int64_t, read_only>>);
static_assert(!std::is_convertible_v<Ac::any<int64_t, read_only>, Ac::any<int64_t, immutable>>);
static_assert(!std::is_convertible_v<Ac::any<int64_t, read_write>, Ac::any<int64_t, immutable>>);
static_assert(!std::is_convertible_v<Ac::any<int64_t, read_only>, Ac::any<int64_t, read_write>>);
// The type named without a permission is the immutable one.
static_assert(std::is_same_v<Ac::t<int64_t>, Ac::Immutable::t<int64_t>>);

TEST(AccessControlArrayTest, SharingConversionsSeeEachOthersChanges) {
    // One vector with three holders: the plain pointer, the writable handle and the read-only view
    // made from it.
    auto plain = std::make_shared<Ints>(Ints{1, 2, 3});
    const auto rw = Ac::of_array<read_write>(plain);
    const Ac::any<int64_t, read_only> view = rw;
    // The `const` applies to the handle and not to the elements, so writing through it is allowed.
    Ac::set(rw, 0, 10);
    EXPECT_EQ((*plain)[0], 10);
    EXPECT_EQ(Ac::get(view, 0), 10);
    (*plain)[1] = 20;
    EXPECT_EQ(Ac::get(rw, 1), 20);
    // Compares the pointers, not the contents: it is the same storage that comes back.
    EXPECT_EQ(Ac::to_array(rw), plain);
}

TEST(AccessControlArrayTest, CopyingConversionsAreIndependent) {
    Ints plain{1, 2, 3};
    // The copy is taken here, so the two writes that follow stay apart: the array holds 10, 2, 3
    // and the plain vector 1, 20, 3.
    const auto rw = Ac::of_array_copy<read_write>(plain);
    Ac::set(rw, 0, 10);
    plain[1] = 20;
    EXPECT_EQ(plain, (Ints{1, 20, 3}));
    EXPECT_EQ(Ac::to_list(rw), (Ints{10, 2, 3}));
    Ints out = Ac::to_array_copy(rw);
    out[2] = 30;
    EXPECT_EQ(Ac::get(rw, 2), 3);
    const auto c = Ac::copy<read_write>(rw);
    Ac::set(c, 1, 7);
    EXPECT_EQ(Ac::get(rw, 1), 2);
}

TEST(AccessControlArrayTest, IndexChecksOnEveryPermission) {
    const auto a = Ac::of_list<immutable>(Ints{1, 2, 3});
    const auto rw = Ac::of_list<read_write>(Ints{1, 2, 3});
    // The two indices just outside the valid range 0 to 2.
    for (const int64_t i : {int64_t{-1}, int64_t{3}}) {
        EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Ac::get(a, i); }),
                  "index out of bounds");
        EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Ac::set(rw, i, 9); }),
                  "index out of bounds");
    }
    // The refused writes changed nothing.
    EXPECT_EQ(Ac::to_list(rw), (Ints{1, 2, 3}));
}

TEST(AccessControlArrayTest, OperationsForwardToThePlainOnes) {
    // The function gets the index, so the elements are 1, 2, 3, 4.
    const auto a = Ac::init<immutable>(4, [](int64_t i) { return i + 1; });
    const auto b = Ac::of_list<read_only>(Ints{5});
    EXPECT_EQ(Ac::to_list(Ac::append<immutable>(a, b)), (Ints{1, 2, 3, 4, 5}));
    EXPECT_EQ(Ac::to_list(Ac::map<immutable>(a, [](int64_t x) { return x * 2; })),
              (Ints{2, 4, 6, 8}));
    EXPECT_EQ(Ac::fold(a, int64_t{0}, [](int64_t acc, int64_t x) { return acc + x; }), 10);
    EXPECT_EQ(Ac::count(a, [](int64_t x) { return x % 2 == 0; }), 2);
    EXPECT_EQ(Ac::findi(a, [](int64_t, int64_t x) { return x == 3; }),
              (std::pair<int64_t, int64_t>{2, 3}));
    EXPECT_TRUE(Ac::mem(a, 4));
    const auto dst = Ac::create<read_write>(3, int64_t{0});
    // Copies 2 and 3 from index 1 to the front, giving 2, 3, 0; the fill then sets the one element
    // at index 2 to 9.
    Ac::blit(a, 1, dst, 0, 2);
    Ac::fill(dst, 2, 1, 9);
    EXPECT_EQ(Ac::to_list(dst), (Ints{2, 3, 9}));
    // Lengths 4 and 1 do not match. The expected text is taken from the plain array's own error,
    // so the two cannot drift apart.
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] {
                  Ac::map2_exn<immutable>(a, b, [](int64_t x, int64_t y) { return x + y; });
              }),
              message_of<parenlib::Invalid_argument>([] {
                  plinth::Array::map2_exn(Ints{1, 2, 3, 4}, Ints{5},
                                          [](int64_t x, int64_t y) { return x + y; });
              }));
}

// For one permission, checks the S-expression and the binary form as written, and that the
// S-expression reads back to the same elements.
template <typename P>
void expect_plain_forms(const Ints& xs, const std::string& sexp, const bin_test::Bytes& bytes) {
    const auto a = Ac::of_list<P>(xs);
    EXPECT_EQ(plinth::test::mach(Ac::sexp_of_any(parenlib::Conv::sexp_of_int, a)), sexp);
    // The inner parentheses keep the macro from splitting its argument at the comma between the
    // template arguments. The bytes are the length and then the elements, one byte each for these
    // small numbers.
    EXPECT_EQ((bin_test::dump<Ac::Bin_io_any<int64_t, P>>(a)), bytes);
    EXPECT_EQ(Ac::to_list(
                  Ac::any_of_sexp<P>(parenlib::Conv::int_of_sexp, parenlib::Sexp::of_string(sexp))),
              xs);
}

TEST(AccessControlArrayTest, FormsAreThePlainArrays) {
    expect_plain_forms<immutable>({1, 2, 3}, "(1 2 3)", {3, 1, 2, 3});
    expect_plain_forms<read_only>({1, 2, 3}, "(1 2 3)", {3, 1, 2, 3});
    expect_plain_forms<read_write>({1, 2, 3}, "(1 2 3)", {3, 1, 2, 3});
    expect_plain_forms<immutable>({}, "()", {0});
    expect_plain_forms<read_only>({}, "()", {0});
    expect_plain_forms<read_write>({}, "()", {0});
    // The names without a permission must give the same forms as the ones that take it.
    EXPECT_EQ(plinth::test::mach(Ac::sexp_of_t(parenlib::Conv::sexp_of_int,
                                               Ac::of_list<immutable>(Ints{1, 2, 3}))),
              "(1 2 3)");
    EXPECT_EQ(bin_test::dump<Ac::Bin_io<int64_t>>(Ac::of_list<immutable>(Ints{1, 2, 3})),
              (bin_test::Bytes{3, 1, 2, 3}));
}

TEST(AccessControlArrayTest, WrittenReadWriteReadsBackImmutableInFreshStorage) {
    auto plain = std::make_shared<Ints>(Ints{4, 5, 6});
    const auto rw = Ac::of_array<read_write>(plain);
    const bin_test::Bytes bytes = bin_test::dump<Ac::Read_write::Bin_io<int64_t>>(rw);
    // The bytes do not record a permission, so what a writable array wrote can be read as an
    // immutable one.
    const Ac::Immutable::t<int64_t> back = bin_test::load<Ac::Immutable::Bin_io<int64_t>>(bytes);
    EXPECT_EQ(Ac::to_list(back), *plain);
    // A later write to the source must not reach the array that was read back.
    Ac::set(rw, 0, 40);
    EXPECT_EQ(Ac::get(back, 0), 4);
    // The same bytes also read as a plain vector.
    EXPECT_EQ(bin_test::load<wirepack::Binable::S<Ints>>(bytes), (Ints{4, 5, 6}));
}

TEST(ExtendedArrayTest, FoldiTakesIndexAccumulatorElement) {
    // 0*1 + 1*2 + 2*3 + 3*4 + 4*5 = 40; swapped index and accumulator would give another sum.
    EXPECT_EQ(Ea::foldi(int64_t{0}, Ints{1, 2, 3, 4, 5},
                        [](int64_t i, int64_t a, int64_t x) { return a + i * x; }),
              40);
    int calls = 0;
    // On an empty array the initial value comes back and the function is not called.
    EXPECT_EQ(Ea::foldi(int64_t{7}, Ints{},
                        [&](int64_t, int64_t a, int64_t) {
                            ++calls;
                            return a;
                        }),
              7);
    EXPECT_EQ(calls, 0);
}

// The next draws of a copy of `s`, to compare states without changing them.
Ints next_draws(const plinth::Plinth_random::State::t& s) {
    auto c = plinth::Plinth_random::State::copy(s);
    Ints out;
    for (int i = 0; i < 4; ++i) {
        out.push_back(plinth::Plinth_random::State::bits(c));
    }
    return out;
}

// The numbers 0 to n - 1 are distinct and in order, so sorting the two parts of a split together
// must give this array again.
Ints iota(int64_t n) {
    Ints a;
    for (int64_t i = 0; i < n; ++i) {
        a.push_back(i);
    }
    return a;
}

TEST(ExtendedArrayRandomSplitTest, SampleSizesRoundHalvesUp) {
    // The sample size is n * p, a half rounded up: 3 * 0.5 = 1.5 gives 2, and 5 * 0.5 = 2.5 gives
    // 3, where rounding halves to even would give 2.
    const struct {
        int64_t n;
        double p;
        size_t k;
    } rows[] = {
        {3, 0.5, 2}, {4, 0.5, 2}, {5, 0.5, 3}, {10, 0.25, 3}, {4, 1.0, 4}, {0, 0.7, 0}, {7, 0.0, 0},
    };
    for (const auto& r : rows) {
        auto s = plinth::Plinth_random::State::make({42});
        const Ints a = iota(r.n);
        const auto [sample, rest] = Ea::random_split(a, r.p, s);
        EXPECT_EQ(sample.size(), r.k) << r.n << " " << r.p;
        // Sample and rest together must hold each element once, with none lost or repeated.
        Ints all = sample;
        all.insert(all.end(), rest.begin(), rest.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, a) << r.n << " " << r.p;
        // The split works on a copy; its input keeps its order.
        EXPECT_EQ(a, iota(r.n));
    }
}

TEST(ExtendedArrayRandomSplitTest, EmptySampleDrawsNothing) {
    // 4 * 0.1 = 0.4 rounds down to 0, so this too is an empty sample. The rest then keeps the
    // original order, and the generator has not moved.
    for (const double p : {0.0, 0.1}) {
        auto s = plinth::Plinth_random::State::make({5});
        const Ints before = next_draws(s);
        const auto [sample, rest] = Ea::random_split(Ints{1, 2, 3, 4}, p, s);
        EXPECT_TRUE(sample.empty());
        EXPECT_EQ(rest, (Ints{1, 2, 3, 4}));
        EXPECT_EQ(next_draws(s), before);
    }
}

TEST(ExtendedArrayRandomSplitTest, ShufflesWithPermuteThenSlices) {
    auto s1 = plinth::Plinth_random::State::make({9});
    // The copies are taken before the first draw, so the three runs start from the same state.
    auto s2 = plinth::Plinth_random::State::copy(s1);
    auto s3 = plinth::Plinth_random::State::copy(s1);
    const Ints a = iota(10);
    const auto pair1 = Ea::random_split(a, 0.3, s1);
    const auto pair2 = Ea::random_split(a, 0.3, s2);
    EXPECT_EQ(pair1, pair2);
    // Builds the expected result by hand: shuffle a whole copy, then cut it after 10 * 0.3 = 3
    // elements.
    Ints shuffled = a;
    plinth::Array::permute(shuffled, s3);
    EXPECT_EQ(pair1.first, Ints(shuffled.begin(), shuffled.begin() + 3));
    EXPECT_EQ(pair1.second, Ints(shuffled.begin() + 3, shuffled.end()));
    // Equal later draws show that the split used no randomness beyond the shuffle.
    EXPECT_EQ(next_draws(s1), next_draws(s3));
    auto s4 = plinth::Plinth_random::State::make({9});
    // Taking just the sample gives the same elements and uses as many draws as the full split.
    EXPECT_EQ(Ea::random_sub(a, 0.3, s4), pair1.first);
    EXPECT_EQ(next_draws(s4), next_draws(s3));
}

TEST(ExtendedArrayRandomSplitTest, ProportionOutOfBounds) {
    for (const double p : {1.5, -0.1, plinth::Float::infinity}) {
        auto s = plinth::Plinth_random::State::make({1});
        const Ints before = next_draws(s);
        EXPECT_EQ(message_of<parenlib::Failure>([&] {
                      Ea::random_split(Ints{1, 2}, p, s);
                  }),
                  "Array.random_split: p is out of bounds [0 1]");
        EXPECT_EQ(message_of<parenlib::Failure>([&] {
                      // The sample-only call reports the error under the name of the split.
                      Ea::random_sub(Ints{1, 2}, p, s);
                  }),
                  "Array.random_split: p is out of bounds [0 1]");
        // The proportion is refused before anything is drawn.
        EXPECT_EQ(next_draws(s), before);
    }
    // Not a number fails with another exception type than a proportion out of bounds, and its
    // exact message is left open.
    EXPECT_NE(message_of<parenlib::Invalid_argument>([] {
                  Ea::random_split(Ints{1, 2}, plinth::Float::nan);
              }),
              "no exception");
}

}  // namespace
