/*
 * Checks a container of optional tick details through its getters, its S-expression text and its
 * binary form. The container is a list of items: what was not given is not stored, and the order
 * of the items shows when it is written. Tests build one with create or read it from text or
 * bytes, then compare items or text after a round trip. The later tests cover what the readers and
 * writers refuse, with the message or the position reported.
 */
#include "domain/tick/tick_abstract_fields.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/prelude/common.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/market/test/read_refusal.hpp"
#include "domain/tick/tick_abstract_fields_bin.hpp"

namespace {

namespace Taf = tolvar::Tick_abstract_fields;
using tolvar::Dir::t::Buy;
using tolvar::Dir::t::Sell;

std::string taf_text(const Taf::t& x) {
    return parenlib::Sexp::to_string_hum(Taf::sexp_of_t(x));
}
Taf::t taf_read(const char* text) {
    return Taf::t_of_sexp(parenlib::Sexp::of_string(text));
}
// The container has no equality: tests compare the items it holds, in order.
std::vector<Taf::detail::Item::t> taf_items(const Taf::t& x) {
    return Taf::detail::access::of(x);
}
// The message of the conversion error that reading `text` raises.
std::string taf_read_error(const char* text) {
    const auto f = parenlib::test::catch_conv([&] { taf_read(text); });
    return f.raised ? f.message : "none";
}

TEST(TickAbstractFields, EmptyContainerAnswersNothing) {
    // These are three ways of giving nothing: no arguments, flags that are false, and an empty
    // list of updates. None of them stores an item, so all three are written alike, and the
    // getters answer false, nullopt or an empty list.
    for (const Taf::t& x :
         {Taf::create(), Taf::create({.bid_lrp = false, .ask_lrp = false, .halted = false}),
          Taf::create({.deltas = {}})}) {
        EXPECT_FALSE(Taf::bid_lrp(x));
        EXPECT_FALSE(Taf::ask_lrp(x));
        EXPECT_FALSE(Taf::halted(x));
        EXPECT_EQ(Taf::middle_bid(x), std::nullopt);
        EXPECT_EQ(Taf::short_sale_restricted(x), std::nullopt);
        EXPECT_TRUE(Taf::delta(x).empty());
        EXPECT_EQ(taf_text(x), "()");
        EXPECT_EQ(bin_test::dump<Taf::Bin_io>(x), (bin_test::Bytes{0x00}));
    }
}

TEST(TickAbstractFields, FlagsAndTheStoredFalseShortSaleFlag) {
    const Taf::t halted = Taf::create({.halted = true});
    EXPECT_TRUE(Taf::halted(halted));
    EXPECT_EQ(taf_text(halted), "(Halted)");
    EXPECT_EQ(bin_test::dump<Taf::Bin_io>(halted), (bin_test::Bytes{0x01, 0x02}));
    // A false short-sale flag is stored, unlike a false halted flag, because its getter has three
    // answers: nullopt when it was not given, otherwise true or false. Dropping the false would
    // make it read as not given.
    const Taf::t ssr = Taf::create({.short_sale_restricted = false});
    EXPECT_EQ(Taf::short_sale_restricted(ssr), false);
    EXPECT_EQ(taf_text(ssr), "((Short_sale_restricted false))");
}

TEST(TickAbstractFields, GoldenContainer) {
    const Taf::t x =
        Taf::create({.halted = true,
                     .mkt_bid_size = 300,
                     .deltas = {Taf::Delta::Bid_price{101.25}, Taf::Delta::Bid_size{300}}});
    EXPECT_EQ(taf_text(x),
              "((Deltas ((Bid_price (101.25)) (Bid_size 300))) (Mkt_bid_size 300) Halted)");
    const bin_test::Bytes bytes = {0x03, 0x11, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x50, 0x59, 0x40, 0x01, 0xFE, 0x2C,
                                   0x01, 0x08, 0xFE, 0x2C, 0x01, 0x02};
    // Fixed bytes are both written and read here, so a change made to the writer and the reader
    // alike still fails, where a round trip alone would pass.
    EXPECT_EQ(bin_test::dump<Taf::Bin_io>(x), bytes);
    EXPECT_EQ(taf_items(bin_test::load<Taf::Bin_io>(bytes)), taf_items(x));
    EXPECT_EQ(taf_items(Taf::t_of_sexp(Taf::sexp_of_t(x))), taf_items(x));
    EXPECT_EQ(Taf::mkt_bid_size(x), 300);
    EXPECT_EQ(Taf::delta(x).size(), 2U);
}

TEST(TickAbstractFields, CreateOrdersEveryItem) {
    // The updates come first, then the short-sale flag, then the other items in reverse order of
    // the arguments, from seller_id back to bid_lrp. Apart from the flags, the values all differ,
    // so two crossed fields would show in the text or in the getters.
    const Taf::t x = Taf::create({.bid_lrp = true,
                                  .ask_lrp = true,
                                  .halted = true,
                                  .bid_condition = "bc",
                                  .ask_condition = "ac",
                                  .trade_condition = "tc",
                                  .middle_bid = 1.5,
                                  .middle_ask = 2.5,
                                  .mkt_bid_size = 1,
                                  .mkt_ask_size = 2,
                                  .providing_side = Buy,
                                  .imbalance_dir = Sell,
                                  .matched_size = 3,
                                  .imbalance_size = 4,
                                  .imbalance_reference_price = 5.5,
                                  .continuous_clearing_price = 6.5,
                                  .auction_only_clearing_price = 7.5,
                                  .deltas = {Taf::Delta::Trade_size{9}},
                                  .short_sale_restricted = true,
                                  .buyer_id = "b",
                                  .seller_id = "s"});
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Taf::sexp_of_t(x)),
              "((Deltas((Trade_size 9)))(Short_sale_restricted true)(Seller_id s)(Buyer_id b)"
              "(Auction_only_clearing_price 7.5)(Continuous_clearing_price 6.5)"
              "(Imbalance_reference_price 5.5)(Imbalance_size 4)(Matched_size 3)"
              "(Imbalance_dir Sell)(Providing_side Buy)(Mkt_ask_size 2)(Mkt_bid_size 1)"
              "(Middle_ask 2.5)(Middle_bid 1.5)(Trade_condition tc)(Ask_condition ac)"
              "(Bid_condition bc)Halted Ask_lrp Bid_lrp)");
    EXPECT_TRUE(Taf::bid_lrp(x) && Taf::ask_lrp(x) && Taf::halted(x));
    EXPECT_EQ(Taf::bid_condition(x), "bc");
    EXPECT_EQ(Taf::ask_condition(x), "ac");
    EXPECT_EQ(Taf::trade_condition(x), "tc");
    EXPECT_EQ(Taf::middle_ask(x), 2.5);
    EXPECT_EQ(Taf::mkt_ask_size(x), 2);
    EXPECT_EQ(Taf::providing_side(x), Buy);
    EXPECT_EQ(Taf::imbalance_dir(x), Sell);
    EXPECT_EQ(Taf::matched_size(x), 3);
    EXPECT_EQ(Taf::imbalance_size(x), 4);
    EXPECT_EQ(Taf::imbalance_reference_price(x), 5.5);
    EXPECT_EQ(Taf::continuous_clearing_price(x), 6.5);
    EXPECT_EQ(Taf::auction_only_clearing_price(x), 7.5);
    EXPECT_EQ(Taf::buyer_id(x), "b");
    EXPECT_EQ(Taf::seller_id(x), "s");
    EXPECT_EQ(taf_items(bin_test::load<Taf::Bin_io>(bin_test::dump<Taf::Bin_io>(x))), taf_items(x));
}

// Every argument required: the flags and the updates given as plain values, the rest passed on.
TEST(TickAbstractFields, CreateWithEveryArgumentRequired) {
    // The arguments are positional, in the order of create's fields. Neighbours of one type, such
    // as the three conditions, can be swapped without a compile error, and the expected text is
    // what reveals it. A nullopt leaves no item, while the false given for the short-sale flag is
    // kept.
    const Taf::t x = Taf::create_non_optional(
        false, true, true, std::nullopt, "ac", std::nullopt, 1.5, std::nullopt, std::nullopt, 2,
        Buy, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 7.5,
        {Taf::Delta::Trade_size{9}}, false, std::nullopt, "s");
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Taf::sexp_of_t(x)),
              "((Deltas((Trade_size 9)))(Short_sale_restricted false)(Seller_id s)"
              "(Auction_only_clearing_price 7.5)(Providing_side Buy)(Mkt_ask_size 2)"
              "(Middle_bid 1.5)(Ask_condition ac)Halted Ask_lrp)");
    const Taf::t empty = Taf::create_non_optional(
        false, false, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(taf_text(empty), "()");
}

TEST(TickAbstractFields, ReadersKeepWhatTheyRead) {
    // Repeated items are neither merged nor rejected: both are kept and written again, and the
    // getter answers with the first, 1 and not 2.
    const Taf::t twice = taf_read("((Middle_bid 1) (Middle_bid 2))");
    EXPECT_EQ(Taf::middle_bid(twice), 1.0);
    EXPECT_EQ(taf_text(twice), "((Middle_bid 1) (Middle_bid 2))");
    // Tags are also read with a small first letter and are written with a capital. The empty
    // Deltas item survives reading, although create stores none for an empty list; delta gives an
    // empty list in both cases.
    const Taf::t lower = taf_read("(halted (deltas ()))");
    EXPECT_TRUE(Taf::halted(lower));
    EXPECT_TRUE(Taf::delta(lower).empty());
    EXPECT_EQ(taf_text(lower), "(Halted (Deltas ()))");
    const Taf::t times = taf_read("((Deltas ((Bid_time 09:30:00) (Trade_exchange Nyse))))");
    EXPECT_EQ(taf_text(times), "((Deltas ((Bid_time 09:30:00.000000) (Trade_exchange Nyse))))");
    EXPECT_EQ(taf_items(bin_test::load<Taf::Bin_io>(bin_test::dump<Taf::Bin_io>(times))),
              taf_items(times));

    // From bytes, an update's time of day outside the day is refused at the value.
    bin_test::Bytes bad = bin_test::dump<Taf::Bin_io>(times);
    // 09:30 is 9.5 * 3600 = 34200 seconds, and a day has 86400, so 1e6 lies outside it. The
    // encoded time is overwritten in place by a double of the same length, which leaves the bytes
    // around it valid. The position expected is the start of the value, whereas a refused price
    // reports the position past it.
    const bin_test::Bytes half_past_nine = bin_test::dump<wirepack::Binable::S<double>>(34200.0);
    const bin_test::Bytes beyond = bin_test::dump<wirepack::Binable::S<double>>(1e6);
    const auto at =
        std::search(bad.begin(), bad.end(), half_past_nine.begin(), half_past_nine.end());
    // Ends the test if the time is not found, since copying to end() would write past the vector.
    ASSERT_NE(at, bad.end());
    std::copy(beyond.begin(), beyond.end(), at);
    EXPECT_EQ(tolvar::test::refused<Taf::Bin_io>(bad),
              "Ofday out of range: 1000000.000000 at " + std::to_string(at - bad.begin()));
}

// Exchanges have no equality of their own: an exchange update is equal to another only when
// both name the same exchange, a venue and the unknown text of its name being two.
TEST(TickAbstractFields, ExchangeUpdatesAreEqualForTheSameExchangeOnly) {
    namespace Tte = tolvar::Tick_trade_exchange;
    using Exchange = Taf::Delta::Trade_exchange;
    struct row {
        Taf::Delta::t a;
        Taf::Delta::t b;
        bool equal;
    };
    // Cmx and Comex are separate venues however alike their names, and the last row pairs two
    // different kinds of update, which makes them unequal whatever they hold.
    const std::vector<row> rows = {
        {Exchange{Tte::named::Nyse}, Exchange{Tte::named::Nyse}, true},
        {Exchange{Tte::named::Cmx}, Exchange{Tte::named::Comex}, false},
        {Exchange{Tte::Unknown_exchange{"X"}}, Exchange{Tte::Unknown_exchange{"X"}}, true},
        {Exchange{Tte::Unknown_exchange{"X"}}, Exchange{Tte::Unknown_exchange{"Y"}}, false},
        {Exchange{Tte::named::Nyse}, Exchange{Tte::Unknown_exchange{"Nyse"}}, false},
        {Exchange{Tte::named::Adf}, Taf::Delta::Bid_size{0}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(parenlib::Sexp::to_string_mach(Taf::Delta::sexp_of_t(r.a)) + " " +
                     parenlib::Sexp::to_string_mach(Taf::Delta::sexp_of_t(r.b)));
        EXPECT_EQ(r.a == r.b, r.equal);
        EXPECT_EQ(r.b == r.a, r.equal);
    }
}

// Where the binary reader stops on a price that is not finite in `bytes` (the decimal's form
// reports the position past the price), "none" when they read.
std::string price_refused(const bin_test::Bytes& bytes) {
    try {
        bin_test::load<Taf::Bin_io>(bytes);
    } catch (const wirepack::Common::Read_exc& e) {
        // The refusal arrives wrapped: Read_exc carries the position and inner() the cause, which
        // is rethrown to learn its type. Another cause is not caught here, so it fails the test
        // instead of passing for a refused price.
        try {
            std::rethrow_exception(e.inner());
        } catch (const plinth::Common::detail::Decimal_nan_or_inf&) {
            return "at " + std::to_string(e.position());
        }
    }
    return "none";
}

// Prices are decimals: one that is NaN or infinite is refused from bytes, as the S-expression
// reader refuses its text, and is not written.
TEST(TickAbstractFields, PricesThatAreNotFiniteAreRefusedFromBytes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The head is taken by value and serves as the buffer to append to. The plain double writer
    // accepts NaN and infinity, so it can make the bytes that the container's own writer refuses
    // to make.
    const auto with = [](bin_test::Bytes head, double price) {
        const bin_test::Bytes p = bin_test::dump<wirepack::Binable::S<double>>(price);
        head.insert(head.end(), p.begin(), p.end());
        return head;
    };
    struct Row {
        const char* what;
        bin_test::Bytes bytes;
        const char* refused;
    };
    // The position expected is the length of the head plus the 8 bytes of the double: 2 + 8 = 10
    // for a price held by an item, 5 + 8 = 13 for one inside an update. The last row is read to
    // its end, so nothing is refused.
    const Row rows[] = {
        {"a middle bid that is NaN", with({0x01, 6}, nan), "at 10"},
        {"an imbalance reference price that is infinite", with({0x01, 14}, inf), "at 10"},
        {"an auction clearing price below every number", with({0x01, 16}, -inf), "at 10"},
        {"an update's bid price that is NaN", with({0x01, 17, 0x01, 0, 0x01}, nan), "at 13"},
        {"an update's previous close that is infinite", with({0x01, 17, 0x01, 11, 0x01}, inf),
         "at 13"},
        {"a finite price after a flag", with({0x02, 2, 15}, 101.25), "none"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(price_refused(r.bytes), r.refused) << r.what;
    }
    // Neither form writes such a price: the S-expression writer refuses it as the binary
    // one does, with the exception its reader reports.
    struct Written {
        const char* what;
        Taf::t container;
    };
    // Building a container with such a price succeeds; the refusal comes only on writing. The rows
    // cover prices held by items and prices inside updates.
    const Written written[] = {
        {"middle bid NaN", Taf::create({.middle_bid = nan})},
        {"middle ask NaN", Taf::create({.middle_ask = nan})},
        {"imbalance reference price inf", Taf::create({.imbalance_reference_price = inf})},
        {"continuous clearing price -inf", Taf::create({.continuous_clearing_price = -inf})},
        {"auction clearing price NaN", Taf::create({.auction_only_clearing_price = nan})},
        {"update's bid price inf", Taf::create({.deltas = {Taf::Delta::Bid_price{inf}}})},
        {"update's trade price -inf", Taf::create({.deltas = {Taf::Delta::Trade_price{-inf}}})},
    };
    for (const Written& w : written) {
        SCOPED_TRACE(w.what);
        EXPECT_THROW(bin_test::dump<Taf::Bin_io>(w.container),
                     plinth::Common::detail::Decimal_nan_or_inf);
        EXPECT_THROW(Taf::sexp_of_t(w.container), plinth::Common::detail::Decimal_nan_or_inf);
    }
    // A very large price passes as long as it is finite, and so does an update with no price at
    // all, since there is nothing to test.
    const Taf::t finite = Taf::create({.middle_bid = 1e300, .deltas = {Taf::Delta::Bid_price{}}});
    EXPECT_EQ(taf_text(Taf::t_of_sexp(Taf::sexp_of_t(finite))), taf_text(finite));
}

TEST(TickAbstractFields, ReadErrorsNameTheItemOrTheUpdate) {
    // The position is the one just past the unknown tag, which is the last byte given: 2 for an
    // item, 4 for an update inside a Deltas item. The message names the type whose tag was not
    // recognised, which tells the two levels apart.
    EXPECT_EQ(bin_test::read_failure<Taf::Bin_io>({0x01, 21}),
              "Sum_tag / tick_abstract_fields.item at 2");
    EXPECT_EQ(bin_test::read_failure<Taf::Bin_io>({0x01, 17, 0x01, 13}),
              "Sum_tag / tick_abstract_fields.Delta.t at 4");
    // The text reader tells three mistakes apart: an unknown tag, an argument given to a tag that
    // takes none, and a missing argument.
    EXPECT_EQ(taf_read_error("(Nope)"), "tick_abstract_fields.item_of_sexp: unexpected sum tag");
    EXPECT_EQ(taf_read_error("((Halted x))"),
              "tick_abstract_fields.item_of_sexp: sum tag does not take arguments");
    EXPECT_EQ(taf_read_error("((Deltas ((Bid_size))))"),
              "tick_abstract_fields.Delta.t_of_sexp: sum tag \"Bid_size\" has incorrect number "
              "of arguments");
    // Only a refusal is required here, not its wording.
    EXPECT_NE(taf_read_error("((Middle_bid nan))"), "none");
}

}  // namespace
