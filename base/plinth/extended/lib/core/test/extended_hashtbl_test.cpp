/*
 * Checks a hash table handle whose type parameter states what its holder may do: read_write,
 * read_only or immutable. The first half works at compile time, with requires expressions that
 * record which operations and conversions each permission accepts. The tests then follow data
 * through the handles: of_hashtbl shares the caller's table, copy makes a separate one, and
 * errors, sexps and bytes must match those of the plain table underneath.
 */
#include "base/plinth/extended/lib/core/extended_hashtbl.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/conv.hpp"

namespace {

namespace Hc = plinth_extended::Extended_hashtbl::Access_control;
using Hc::immutable;
using Hc::read_only;
using Hc::read_write;
using plinth::test::message_of;
using Base_table = plinth::Plinth_hashtbl::t<int64_t, std::string>;
using Bindings = std::vector<std::pair<int64_t, std::string>>;

// Since P is a template parameter, a call that the permission forbids makes the requires
// expression false instead of stopping the build. The probes that follow work the same way, so
// forbidden calls can be asserted.
template <typename P>
constexpr bool table_can_set = requires(Hc::any<int64_t, std::string, P> a) {
    Hc::set(a, 1, std::string("x"));
};
template <typename P>
constexpr bool table_can_store = requires(Hc::any<int64_t, std::string, P> a) {
    Hc::store(a, 1, std::string("x"));
};
template <typename P>
constexpr bool table_can_remove = requires(Hc::any<int64_t, std::string, P> a) {
    Hc::remove(a, 1);
};
template <typename P>
constexpr bool table_can_find_or_add = requires(Hc::any<int64_t, std::string, P> a) {
    Hc::find_or_add(a, 1, [] { return std::string("x"); });
};
template <typename P>
constexpr bool table_can_filter_inplace = requires(Hc::any<int64_t, std::string, P> a) {
    Hc::filter_inplace(a, [](const std::string&) { return true; });
};
// The source is immutable, the permission that allows no change, so the answer depends on the
// destination's permission alone.
template <typename P>
constexpr bool table_can_merge_into = requires(Hc::any<int64_t, std::string, immutable> src,
                                               Hc::any<int64_t, std::string, P> dst) {
    Hc::merge_into(src, dst, [](int64_t, const std::string& d, const std::optional<std::string>&) {
        return std::optional<std::string>(d);
    });
};
template <typename P>
constexpr bool table_can_share_as = requires(std::shared_ptr<Base_table> t) {
    Hc::of_hashtbl<P>(t);
};
static_assert(table_can_set<read_write> && !table_can_set<read_only> && !table_can_set<immutable>);
static_assert(table_can_store<read_write> && !table_can_store<read_only> &&
              !table_can_store<immutable>);
static_assert(table_can_remove<read_write> && !table_can_remove<read_only> &&
              !table_can_remove<immutable>);
static_assert(table_can_find_or_add<read_write> && !table_can_find_or_add<read_only> &&
              !table_can_find_or_add<immutable>);
static_assert(table_can_filter_inplace<read_write> && !table_can_filter_inplace<read_only> &&
              !table_can_filter_inplace<immutable>);
static_assert(table_can_merge_into<read_write> && !table_can_merge_into<read_only> &&
              !table_can_merge_into<immutable>);
// Sharing as immutable is refused because the caller still holds the base table and could change
// it under the handle. copy and the readers give immutable handles instead, over tables of their
// own.
static_assert(table_can_share_as<read_write> && table_can_share_as<read_only> &&
              !table_can_share_as<immutable>);
// Conversion may only give up abilities. Immutable may pass as read_only, but read_only can't gain
// writing, and read_write can't become immutable because the writable handle would still reach the
// same table.
static_assert(std::is_convertible_v<Hc::any<int64_t, std::string, immutable>,
                                    Hc::any<int64_t, std::string, read_only>>);
static_assert(!std::is_convertible_v<Hc::any<int64_t, std::string, read_only>,
                                     Hc::any<int64_t, std::string, read_write>>);
static_assert(!std::is_convertible_v<Hc::any<int64_t, std::string, read_write>,
                                     Hc::any<int64_t, std::string, immutable>>);

// A hash table lists its bindings in no useful order, so they are sorted before they are compared.
Bindings sorted_bindings(const auto& a) {
    Bindings b = Hc::to_alist(a);
    std::sort(b.begin(), b.end());
    return b;
}

std::shared_ptr<Base_table> base_of(const Bindings& rows) {
    return std::make_shared<Base_table>(plinth::Plinth_hashtbl::Poly::of_alist_exn(rows));
}

TEST(AccessControlHashtblTest, SharedTableSeesChanges) {
    const auto base = base_of({{1, "a"}});
    // The handle is const, yet set accepts it: what guards the table is the permission type, not
    // constness of the handle.
    const auto rw = Hc::of_hashtbl<read_write>(base);
    // The conversion makes a second handle on the same table, so the binding that rw adds for key
    // 2 is visible through view.
    const Hc::any<int64_t, std::string, read_only> view = rw;
    Hc::set(rw, 2, "b");
    EXPECT_EQ(plinth::Plinth_hashtbl::find(*base, 2), std::optional<std::string>("b"));
    EXPECT_EQ(Hc::find(view, 2), std::optional<std::string>("b"));
    Hc::store(rw, 2, "c");
    EXPECT_EQ(plinth::Plinth_hashtbl::find(*base, 2), std::optional<std::string>("c"));
    // Changes flow the other way too: a key removed directly from the base table is gone for the
    // handle.
    plinth::Plinth_hashtbl::remove(*base, 1);
    EXPECT_FALSE(Hc::mem(rw, 1));
}

TEST(AccessControlHashtblTest, CopyIsIndependent) {
    const auto rw = Hc::of_hashtbl<read_write>(base_of({{1, "a"}}));
    const auto c = Hc::copy<read_write>(rw);
    // Each side is written once after the copy, so sharing in either direction would show up in
    // one of the two comparisons.
    Hc::set(c, 1, "z");
    Hc::set(rw, 2, "b");
    EXPECT_EQ(sorted_bindings(rw), (Bindings{{1, "a"}, {2, "b"}}));
    EXPECT_EQ(sorted_bindings(c), (Bindings{{1, "z"}}));
}

TEST(AccessControlHashtblTest, OperationsFailAsTheBaseOnes) {
    const auto rw = Hc::of_hashtbl<read_write>(base_of({{1, "a"}}));
    // The expected failure is produced by the base operation instead of being spelled out. The two
    // tables have different contents, so the text may depend on the missing key but not on the
    // bindings.
    EXPECT_EQ(plinth::test::raised([&] { Hc::find_exn(rw, 5); }),
              plinth::test::raised([] { plinth::Plinth_hashtbl::find_exn(*base_of({}), 5); }));
    EXPECT_EQ(plinth::test::raised([&] { Hc::add_exn(rw, 1, "b"); }), plinth::test::raised([] {
                  auto b = base_of({{1, "a"}});
                  plinth::Plinth_hashtbl::add_exn(*b, 1, "b");
              }));
    // This table has the same key type but takes its hashing from Int's description, while base_of
    // uses the polymorphic one. merge refuses the pair even though this side is empty.
    const auto other = Hc::of_hashtbl<read_only>(
        std::make_shared<Base_table>(plinth::Plinth_hashtbl::create<int64_t, std::string>(
            plinth::Plinth_hashtbl::Hashable::of_key<plinth::Int::description>())));
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] {
                  Hc::merge<immutable>(rw, other, [](int64_t, const auto&) {
                      return std::optional<std::string>("m");
                  });
              }),
              "Hashtbl.merge: different 'hashable' values");
    // Key 3 is absent, so the default is stored as well as returned. The filter then drops "a",
    // which leaves {3, "c"} as the only binding.
    EXPECT_EQ(Hc::find_or_add(rw, 3, [] { return std::string("c"); }), "c");
    Hc::filter_inplace(rw, [](const std::string& d) { return d != "a"; });
    EXPECT_EQ(sorted_bindings(rw), (Bindings{{3, "c"}}));
}

TEST(AccessControlHashtblTest, FormsAreThePolymorphicTables) {
    const auto im = Hc::copy<immutable>(Hc::of_hashtbl<read_only>(base_of({{1, "a"}})));
    EXPECT_EQ(plinth::test::mach(Hc::Immutable::sexp_of_t(parenlib::Conv::sexp_of_int,
                                                          parenlib::Conv::sexp_of_string, im)),
              "((1 a))");
    const auto empty = Hc::of_hashtbl<read_write>(base_of({}));
    EXPECT_EQ(plinth::test::mach(Hc::Read_write::sexp_of_t(parenlib::Conv::sexp_of_int,
                                                           parenlib::Conv::sexp_of_string, empty)),
              "()");
    // An empty table is written as the single byte 0.
    EXPECT_EQ((bin_test::dump<Hc::Read_write::Bin_io<int64_t, std::string>>(empty)),
              (bin_test::Bytes{0}));
    // The input is built by hand as ((2 b)), a list of key and data pairs, the same shape that
    // sexp_of_t gives above.
    const auto back = Hc::Read_only::t_of_sexp<int64_t>(
        parenlib::Conv::int_of_sexp, parenlib::Conv::string_of_sexp,
        parenlib::Sexp::list(
            {parenlib::Sexp::list({parenlib::Sexp::atom("2"), parenlib::Sexp::atom("b")})}));
    EXPECT_EQ(sorted_bindings(back), (Bindings{{2, "b"}}));
}

TEST(AccessControlHashtblTest, WrittenReadWriteReadsBackImmutable) {
    const auto rw = Hc::of_hashtbl<read_write>(base_of({{1, "a"}, {2, "bc"}}));
    const bin_test::Bytes bytes = bin_test::dump<Hc::Read_write::Bin_io<int64_t, std::string>>(rw);
    // Raw bytes are compared, so both tables must list their bindings in the same order; building
    // both from the same rows in the same sequence provides that.
    EXPECT_EQ(bytes, (bin_test::dump<plinth::Hashtbl_bin::Poly<int64_t, std::string>>(
                         *base_of({{1, "a"}, {2, "bc"}}))));
    const auto back = bin_test::load<Hc::Immutable::Bin_io<int64_t, std::string>>(bytes);
    // The loaded table was built from the bytes and shares nothing with rw, so this later write
    // must not reach the immutable handle.
    Hc::set(rw, 1, "changed");
    EXPECT_EQ(sorted_bindings(back), (Bindings{{1, "a"}, {2, "bc"}}));
}

}  // namespace
