/*
 * Checks the pair that holds one value for Buy and one for Sell, under its immutable, read-only
 * and read-write access. The tests go from the written forms and reader errors, through the order
 * in which operations call their callbacks, to building, writing, comparing and adding pairs. Most
 * use small distinct numbers, so that a swapped side shows up in the result. The order of calls is
 * part of the contract: it decides what a callback with side effects sees, and what has already
 * been written when one throws.
 */
#include "domain/market/dirpair.hpp"

#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/market/dirpair_bin.hpp"

namespace {

namespace Dirpair = tolvar::Dirpair;
using tolvar::Dir::t;

std::string dirpair_str_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::string_of_sexp(s);
}
// The return type makes the pairs read with it pairs of int64_t.
int64_t dirpair_int_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::int_of_sexp(s);
}

// Setters exist for read-write pairs only.
template <typename P>
concept dirpair_settable = requires(P p) {
    // A requires expression checks only that the call is valid and does not run it. The access
    // rule must therefore be part of the setter's signature: were it checked inside the body, the
    // negative assertions below would fail.
    Dirpair::set_buy(p, 1);
};
static_assert(dirpair_settable<Dirpair::Read_write::t<int>>);
static_assert(!dirpair_settable<Dirpair::Read_only::t<int>>);
static_assert(!dirpair_settable<Dirpair::Immutable::t<int>>);
// A pair type named without an access is not writable either.
static_assert(!dirpair_settable<Dirpair::t<int>>);

TEST(Dirpair, ReferenceFormsBothWays) {
    const Dirpair::t<std::string> p =
        Dirpair::create<Dirpair::immutable>(std::string("buy"), std::string("sell"));
    const std::string text = "((buy buy) (sell sell))";
    const bin_test::Bytes bytes = {0x03, 0x62, 0x75, 0x79, 0x04, 0x73, 0x65, 0x6C, 0x6C};
    EXPECT_EQ(parenlib::Sexp::to_string_hum(Dirpair::sexp_of_t(parenlib::Conv::sexp_of_string, p)),
              text);
    const auto back = Dirpair::t_of_sexp(dirpair_str_of_sexp, parenlib::Sexp::of_string(text));
    EXPECT_EQ(back.buy(), "buy");
    EXPECT_EQ(back.sell(), "sell");
    EXPECT_EQ((bin_test::dump<Dirpair::Bin_io<std::string>>(p)), bytes);
    // The size computed in advance has to match the nine bytes the writer produces.
    EXPECT_EQ((Dirpair::Bin_io<std::string>::bin_size_t(p)), 9);
    // Bytes written by the current module are read back through Stable::V1, which ties the two
    // formats together.
    const auto loaded = bin_test::load<Dirpair::Stable::V1::Bin_io<std::string>>(bytes);
    EXPECT_EQ(loaded.buy(), "buy");
    EXPECT_EQ(loaded.sell(), "sell");
    // Fields are matched by name, not position: sell is written first, yet buy still gets 1.
    const auto either_order =
        Dirpair::t_of_sexp(dirpair_int_of_sexp, parenlib::Sexp::of_string("((sell 2) (buy 1))"));
    EXPECT_EQ(either_order.buy(), 1);
    EXPECT_EQ(either_order.sell(), 2);
}

TEST(Dirpair, ReaderErrorsNameTheLocation) {
    struct error_case {
        std::string text;
        std::string any_message;
    };
    // The messages are stored without the leading type name, because the loop checks each against
    // three readers that differ only in that name. When both fields are missing they are listed as
    // buy, then sell, and a repeated or unknown field is an error even when both sides are
    // present.
    const std::vector<error_case> cases = {
        {"((buy 1))", "_of_sexp: the following record elements were undefined: sell"},
        {"()", "_of_sexp: the following record elements were undefined: buy sell"},
        {"((buy 1) (sell 2) (buy 3))", "_of_sexp: duplicate fields: buy"},
        {"((buy 1) (sell 2) (size 3))", "_of_sexp: extra fields: size"},
        {"buy", "_of_sexp: list instead of atom for record expected"},
        {"((buy 1) (sell 2 3))",
         "_of_sexp: record conversion: only pairs expected, their first element must be an atom"},
        {"((buy 1) ((sell) 2))",
         "_of_sexp: record conversion: only pairs expected, their first element must be an atom"},
    };
    for (const error_case& c : cases) {
        const parenlib::Sexp::t s = parenlib::Sexp::of_string(c.text);
        EXPECT_EQ(
            plinth::test::of_sexp_message([&] { Dirpair::t_of_sexp(dirpair_int_of_sexp, s); }),
            "dirpair.any" + c.any_message)
            << c.text;
        // The read-write reader reports the same name, dirpair.any, as the plain one; Stable::V1
        // uses its own.
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Dirpair::Read_write::t_of_sexp(dirpair_int_of_sexp, s); }),
                  "dirpair.any" + c.any_message)
            << c.text;
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Dirpair::Stable::V1::t_of_sexp(dirpair_int_of_sexp, s); }),
                  "dirpair.Stable.V1.t" + c.any_message)
            << c.text;
    }
    // An element its own reader rejects fails with that reader's error.
    EXPECT_EQ(plinth::test::of_sexp_message([] {
                  Dirpair::t_of_sexp(dirpair_int_of_sexp,
                                     parenlib::Sexp::of_string("((buy (1)) (sell 2))"));
              }),
              "int_of_sexp: atom needed");
}

// Every callback logs "op:side"; one table of the orders the operations promise.
TEST(Dirpair, CallOrders) {
    using log_t = std::vector<std::string>;
    // For callbacks that are told the direction.
    const auto side = [](t d) { return d == t::Buy ? std::string("buy") : std::string("sell"); };
    const Dirpair::t<int> p = Dirpair::create(1, 2);
    // For callbacks that see only the value. It works out the side from the number, so it depends
    // on p being exactly (1, 2).
    const auto value_side = [](int v) { return v == 1 ? std::string("buy") : std::string("sell"); };
    struct order_case {
        std::string op;
        // The lambdas capture p and the helpers by reference, which is valid because the table is
        // run within this same test.
        std::function<void(log_t&)> run;
        log_t expected;
    };
    // Operations that build a pair from callback results run sell first, then buy; those that walk
    // or update an existing pair run buy first. The last entries add the helpers of Dir, where
    // merge_both goes sell first too.
    const std::vector<order_case> cases = {
        {"create_fn",
         [&](log_t& l) {
             Dirpair::create_fn([&](t d) {
                 l.push_back(side(d));
                 return 0;
             });
         },
         {"sell", "buy"}},
        {"map",
         [&](log_t& l) {
             Dirpair::map(p, [&](int v) {
                 l.push_back(value_side(v));
                 return v;
             });
         },
         {"sell", "buy"}},
        {"mapi",
         [&](log_t& l) {
             Dirpair::mapi(p, [&](t d, int v) {
                 l.push_back(side(d));
                 return v;
             });
         },
         {"sell", "buy"}},
        {"map2",
         [&](log_t& l) {
             // The same pair is given twice, so the first value is enough to tell the side.
             Dirpair::map2(p, p, [&](int a, int) {
                 l.push_back(value_side(a));
                 return a;
             });
         },
         {"sell", "buy"}},
        {"mapi2",
         [&](log_t& l) {
             Dirpair::mapi2(p, p, [&](t d, int a, int) {
                 l.push_back(side(d));
                 return a;
             });
         },
         {"sell", "buy"}},
        {"iter",
         [&](log_t& l) { Dirpair::iter(p, [&](int v) { l.push_back(value_side(v)); }); },
         {"buy", "sell"}},
        {"iteri",
         [&](log_t& l) { Dirpair::iteri(p, [&](t d, int) { l.push_back(side(d)); }); },
         {"buy", "sell"}},
        {"fold",
         [&](log_t& l) {
             Dirpair::fold(p, 0, [&](int acc, int v) {
                 l.push_back(value_side(v));
                 return acc;
             });
         },
         {"buy", "sell"}},
        {"exists",
         [&](log_t& l) {
             // A false answer settles nothing, so sell has to be asked too.
             Dirpair::exists(p, [&](int v) {
                 l.push_back(value_side(v));
                 return false;
             });
         },
         {"buy", "sell"}},
        {"exists stops",
         [&](log_t& l) {
             // True for buy already decides the result, and sell must not be called.
             Dirpair::exists(p, [&](int v) {
                 l.push_back(value_side(v));
                 return true;
             });
         },
         {"buy"}},
        {"for_all",
         [&](log_t& l) {
             Dirpair::for_all(p, [&](int v) {
                 l.push_back(value_side(v));
                 return true;
             });
         },
         {"buy", "sell"}},
        {"for_all stops",
         [&](log_t& l) {
             // The mirror image of exists: one false answer is enough to stop.
             Dirpair::for_all(p, [&](int v) {
                 l.push_back(value_side(v));
                 return false;
             });
         },
         {"buy"}},
        {"find",
         [&](log_t& l) {
             Dirpair::find(p, [&](int v) {
                 l.push_back(value_side(v));
                 return false;
             });
         },
         {"buy", "sell"}},
        {"find_map",
         [&](log_t& l) {
             // An empty optional means no match, so the search goes on to sell.
             Dirpair::find_map(p, [&](int v) {
                 l.push_back(value_side(v));
                 return std::optional<int>();
             });
         },
         {"buy", "sell"}},
        {"replace_both",
         [&](log_t& l) {
             // p cannot be written, so the update works on a read-write copy.
             Dirpair::Read_write::t<int> w = Dirpair::copy<Dirpair::read_write>(p);
             Dirpair::replace_both(w, [&](t d, int v) {
                 l.push_back(side(d));
                 return v;
             });
         },
         {"buy", "sell"}},
        {"Dir.both",
         [&](log_t& l) {
             // The results are joined as lists, so the callback has to return one, here empty.
             tolvar::Dir::both([&](t d) {
                 l.push_back(side(d));
                 return std::vector<int>{};
             });
         },
         {"buy", "sell"}},
        {"Dir.merge_both",
         [&](log_t& l) {
             // Sell is called first although buy's result is the first argument of the merge
             // function, as the test of Dir shows; call order and argument order are separate.
             tolvar::Dir::merge_both([](int a, int b) { return a + b; },
                                     [&](t d) {
                                         l.push_back(side(d));
                                         return 0;
                                     });
         },
         {"sell", "buy"}},
        {"Dir.do_both",
         [&](log_t& l) { tolvar::Dir::do_both([&](t d) { l.push_back(side(d)); }); },
         {"buy", "sell"}},
    };
    for (const order_case& c : cases) {
        // A fresh log for each case keeps earlier calls out of the comparison.
        log_t l;
        c.run(l);
        EXPECT_EQ(l, c.expected) << c.op;
    }
}

TEST(Dirpair, BuildingReadingAndQueries) {
    const Dirpair::t<int> p = Dirpair::create(1, 2);
    EXPECT_EQ(Dirpair::length(p), 2);
    EXPECT_FALSE(Dirpair::is_empty(p));
    EXPECT_EQ(Dirpair::get(p, t::Buy), 1);
    EXPECT_EQ(Dirpair::get(p, t::Sell), 2);
    // The last value goes to the named direction and the one before it to the other side: with
    // Buy, 1 and 2 give buy 2 and sell 1.
    const auto with_buy = Dirpair::create_with_dir(t::Buy, 1, 2);
    EXPECT_EQ(std::make_pair(with_buy.buy(), with_buy.sell()), std::make_pair(2, 1));
    const auto with_sell = Dirpair::create_with_dir(t::Sell, 1, 2);
    EXPECT_EQ(std::make_pair(with_sell.buy(), with_sell.sell()), std::make_pair(1, 2));
    // The operator returns a new pair with one side replaced; the check on p below shows that the
    // original keeps (1, 2).
    const auto updated = p << std::pair{t::Sell, 9};
    EXPECT_EQ(Dirpair::to_list(updated), (std::vector<int>{1, 9}));
    EXPECT_EQ(Dirpair::to_list(p), (std::vector<int>{1, 2}));
    // Only the named side goes through the function: buy becomes 2 * 1 = 2 and sell keeps its 2.
    EXPECT_EQ(Dirpair::to_list(Dirpair::map_dir(p, t::Buy, [](int v) { return 2 * v; })),
              (std::vector<int>{2, 2}));
    EXPECT_EQ(Dirpair::to_list(Dirpair::flip(p)), (std::vector<int>{2, 1}));
    // Both sides match, and the result is buy's value because buy is tried first.
    EXPECT_EQ(Dirpair::find(p, [](int) { return true; }), 1);
    EXPECT_EQ(Dirpair::find_map(p, [](int) { return std::optional<int>(); }), std::nullopt);
    EXPECT_EQ(Dirpair::count(p, [](int) { return true; }), 2);
    EXPECT_TRUE(Dirpair::mem(p, 2));
    EXPECT_FALSE(Dirpair::mem(p, 3));
    // Appending to a list makes the order of the fold visible in its result.
    EXPECT_EQ(Dirpair::fold(p, std::vector<int>{},
                            [](std::vector<int> acc, int v) {
                                acc.push_back(v);
                                return acc;
                            }),
              (std::vector<int>{1, 2}));
    EXPECT_EQ(Dirpair::to_array(p), (std::vector<int>{1, 2}));
}

TEST(Dirpair, WritingOnlyChangesTheGivenPair) {
    Dirpair::Read_write::t<int> w = Dirpair::create<Dirpair::read_write>(1, 2);
    // The copy has its own storage, so setting buy to 7 in c leaves w at (1, 2).
    Dirpair::Read_write::t<int> c = Dirpair::copy<Dirpair::read_write>(w);
    Dirpair::set_buy(c, 7);
    EXPECT_EQ(Dirpair::to_list(w), (std::vector<int>{1, 2}));
    EXPECT_EQ(Dirpair::to_list(c), (std::vector<int>{7, 2}));
    Dirpair::set(w, t::Sell, 5);
    // Replace computes the new value from the old one, 1 + 10 = 11, and leaves the 5 just set for
    // sell.
    Dirpair::replace(w, t::Buy, [](int v) { return v + 10; });
    EXPECT_EQ(Dirpair::to_list(w), (std::vector<int>{11, 5}));
    Dirpair::set_both(w, 0);
    EXPECT_EQ(Dirpair::to_list(w), (std::vector<int>{0, 0}));
    // A raise for Sell comes after the buy side was replaced.
    EXPECT_THROW(Dirpair::replace_both(w,
                                       [](t d, int v) {
                                           if (d == t::Sell) {
                                               throw std::runtime_error("sell");
                                           }
                                           return v + 1;
                                       }),
                 std::runtime_error);
    // Buy went from 0 to 1 before the exception and is not rolled back, while sell keeps its 0. A
    // caller that catches the exception is left with a half-updated pair.
    EXPECT_EQ(Dirpair::to_list(w), (std::vector<int>{1, 0}));
}

TEST(Dirpair, CompareAndEqual) {
    const auto cmp = [](int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); };
    // Buy is equal on both sides, so sell decides: 5 is less than 7.
    EXPECT_LT(Dirpair::compare(cmp, Dirpair::create(1, 5), Dirpair::create(1, 7)), 0);
    // Buy decides alone, 2 against 1, even though sell points the other way.
    EXPECT_GT(Dirpair::compare(cmp, Dirpair::create(2, 0), Dirpair::create(1, 9)), 0);
    const auto p = Dirpair::create(1, 2);
    // The callback claims that everything is greater, yet a pair compared with itself gives 0, so
    // its answer does not count there.
    EXPECT_EQ(Dirpair::compare([](int, int) { return 1; }, p, p), 0);
    int calls = 0;
    EXPECT_FALSE(Dirpair::equal(
        [&](int a, int b) {
            ++calls;
            return a == b;
        },
        Dirpair::create(1, 2), Dirpair::create(3, 2)));
    // The buy values 1 and 3 differ, so the result is known after one call and the equal sell
    // values are not looked at.
    EXPECT_EQ(calls, 1);
}

// An access module's pair (buy "buy", sell "sell"), a later one, its `compare` and its binary
// converters: reference forms both ways, and read pairs of the module's own access.
template <typename Bin, typename P, typename Compare>
void dirpair_check_access_module(const P& p, const P& later, Compare compare) {
    // A string compare promises only the sign of its result, which is why the checks test against
    // zero and not for -1.
    const auto cmp = [](const std::string& a, const std::string& b) { return a.compare(b); };
    EXPECT_EQ(compare(cmp, p, p), 0);
    EXPECT_LT(compare(cmp, p, later), 0);
    const bin_test::Bytes bytes = {0x03, 0x62, 0x75, 0x79, 0x04, 0x73, 0x65, 0x6C, 0x6C};
    EXPECT_EQ(bin_test::dump<Bin>(p), bytes);
    const auto loaded = bin_test::load<Bin>(bytes);
    // Loading must give back the module's own access, not just the same values. The const comes
    // from the declaration of loaded.
    static_assert(std::is_same_v<decltype(loaded), const P>);
    EXPECT_EQ(loaded.buy(), "buy");
    EXPECT_EQ(loaded.sell(), "sell");
}

TEST(Dirpair, AccessModulesCreateCompareAndConvert) {
    // z extends s by one letter, so a pair ending in it sorts after one with the same buy value.
    const std::string b = "buy", s = "sell", z = "sellz";
    // Read_write's own create returns a writable pair without the caller naming the access.
    static_assert(std::is_same_v<decltype(Dirpair::Read_write::create(b, s)),
                                 Dirpair::any<std::string, Dirpair::read_write>>);
    {
        SCOPED_TRACE("Immutable");
        namespace M = Dirpair::Immutable;
        // The generic lambda gives the helper one concrete callable to deduce, which the name of a
        // function template could not. A namespace cannot be a template argument either, so each
        // block aliases its module as M and passes in the pieces.
        dirpair_check_access_module<M::Bin_io<std::string>>(
            M::create(b, s), M::create(b, z), [](auto&&... x) { return M::compare(x...); });
    }
    {
        SCOPED_TRACE("Read_only");
        namespace M = Dirpair::Read_only;
        dirpair_check_access_module<M::Bin_io<std::string>>(
            M::create(b, s), M::create(b, z), [](auto&&... x) { return M::compare(x...); });
    }
    {
        SCOPED_TRACE("Read_write");
        namespace M = Dirpair::Read_write;
        dirpair_check_access_module<M::Bin_io<std::string>>(
            M::create(b, s), M::create(b, z), [](auto&&... x) { return M::compare(x...); });
    }
}

// A plain integer group with the operations and converters that Group is given for its elements.
struct dirpair_int_group {
    using t = int64_t;
    static t zero() { return 0; }
    static t add(t a, t b) { return a + b; }
    static t sub(t a, t b) { return a - b; }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::int_of_sexp(s); }
    static parenlib::Sexp::t sexp_of_t(t x) { return parenlib::Conv::sexp_of_int(x); }
};

TEST(Dirpair, GroupOfPairs) {
    using G = Dirpair::Group<dirpair_int_group>;
    // The element type is spelled out because the literals 3 and 4 would otherwise make a pair of
    // int, which is not the group's type.
    const G::t p = Dirpair::create<Dirpair::immutable, int64_t>(3, 4);
    EXPECT_EQ(Dirpair::to_list(G::add(G::zero(), p)), (std::vector<int64_t>{3, 4}));
    // Subtraction works side by side: 3 - 1 = 2 and 4 - 1 = 3.
    EXPECT_EQ(Dirpair::to_list(G::sub(p, Dirpair::create<Dirpair::immutable, int64_t>(1, 1))),
              (std::vector<int64_t>{2, 3}));
    using GG = Dirpair::Group<G>;
    // A group of pairs can itself be an element, so Group nests. Its zero is built level by level,
    // giving four zeros in all.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(GG::sexp_of_t(GG::zero())),
              "((buy((buy 0)(sell 0)))(sell((buy 0)(sell 0))))");
    // The group reads pairs with the general reader, so errors carry the name dirpair.any.
    EXPECT_EQ(
        plinth::test::of_sexp_message([] { G::t_of_sexp(parenlib::Sexp::of_string("((buy 1))")); }),
        "dirpair.any_of_sexp: the following record elements were undefined: sell");
}

}  // namespace
