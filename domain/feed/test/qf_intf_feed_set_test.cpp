/*
 * Pins down the text form, binary form, ordering and validation of a feed-set configuration and of
 * the records nested in it. Small builders supply records with fixed filler values, and the tests
 * push those through the sexp and Bin_io conversions, comparing against literal text or bytes and
 * against the value read back. The literals are a format contract: reordering fields or changing
 * how an absent one is written breaks them. Validation is checked through a table of
 * configurations with their expected messages, and the last test covers where passwords may
 * appear. The tests share no state.
 */
#include "domain/feed/qf_intf_feed_set.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/feed/qf_intf_feed_set_bin.hpp"

namespace {

namespace C = tolvar::Qf_intf::Config;
using parenlib::Sexp::of_string;
using plinth::test::mach;

// The middleware is Wmw whichever field the record is later put in, which the row "what is not
// checked" in Validate depends on. Callers vary just the id, since that is what the same-user rule
// compares.
C::Mama::t feed_set_mama(std::string altuserid) {
    return {.propfile = "p",
            .altuserid = std::move(altuserid),
            .effective_ip_address = std::nullopt,
            .middleware = C::Mama::mw::Wmw,
            .dict_feed = "f",
            .dict_source = "s"};
}
C::Dart::t feed_set_dart(std::string userid) {
    return {.userid = std::move(userid),
            .effective_ip_address = std::nullopt,
            .servers = {},
            .port_low = 1,
            .port_high = 2};
}
// The host "rep", the file "codes" and the 60.0 seconds are repeated as text in
// SecondGroupRecords, where a parsed record must equal feed_set_repeater(1), so change both
// together.
C::Exegy_repeater::t feed_set_repeater(int64_t port) {
    return {.repeater = {"rep", port},
            .entitlement_codes_file = "codes",
            .measure_latency_every = 60.0,
            .which_instruments = std::nullopt};
}

TEST(QfIntfFeedSet, EmptyAndSyntheticSets) {
    EXPECT_EQ(mach(C::sexp_of_t(C::empty)), "()");
    EXPECT_EQ(C::compare(C::t_of_sexp(of_string("()")), C::empty), 0);
    // One zero byte per field: the ten fields named at the end of this test are each absent or an
    // empty list.
    EXPECT_EQ(bin_test::dump<C::Bin_io>(C::empty), bin_test::Bytes(10, 0));
    EXPECT_TRUE(C::validate(C::empty).empty());

    C::t synthetic;
    synthetic.synthetic = C::Synthetic::t{};
    EXPECT_EQ(mach(C::sexp_of_t(synthetic)), "((synthetic()))");
    // Six absent fields give bytes 0 to 5, byte 6 is the presence tag of synthetic, byte 7 its
    // unit value, and bytes 8 to 10 are the three fields after it. The total is 11, one more than
    // the empty set, because the unit value takes a byte of its own.
    const bin_test::Bytes bytes = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(bin_test::dump<C::Bin_io>(synthetic), bytes);
    EXPECT_EQ(C::compare(bin_test::load<C::Bin_io>(bytes), synthetic), 0);
    bin_test::Bytes bad = bytes;
    // A unit can be written just as 0, so a 1 there is refused, and the error gives the offset of
    // the offending byte.
    bad[7] = 1;
    EXPECT_EQ(bin_test::read_failure<C::Bin_io>(bad), "Unit_code at 7");
    bad = bytes;
    // A presence tag must be 0 or 1. The copy is taken afresh so that the bad unit byte from the
    // previous case is not what fails.
    bad[6] = 2;
    EXPECT_EQ(bin_test::read_failure<C::Bin_io>(bad), "Option_code at 6");

    const std::string loc = "qf_intf.Config.t_of_sexp: ";
    // A field name with no value is reported as an extra field, while a value of the wrong shape
    // gets as far as the unit reader and fails there.
    EXPECT_EQ(plinth::test::of_sexp_message([] { C::t_of_sexp(of_string("((synthetic))")); }),
              loc + "extra fields: synthetic");
    EXPECT_EQ(plinth::test::of_sexp_message([] { C::t_of_sexp(of_string("((synthetic true))")); }),
              "unit_of_sexp: empty list needed");

    // The synthetic feed's own forms and order, as the feed set uses them.
    EXPECT_EQ(mach(C::Synthetic::sexp_of_t(C::Synthetic::t{})), "()");
    EXPECT_EQ(C::Synthetic::compare(C::Synthetic::t_of_sexp(of_string("()")), C::Synthetic::t{}),
              0);
    EXPECT_EQ(plinth::test::of_sexp_message([] { C::Synthetic::t_of_sexp(of_string("true")); }),
              "unit_of_sexp: empty list needed");

    const C::t without = C::t_of_sexp(of_string("((synthetic ()))"));
    // An explicitly empty repeater list equals a missing one and is dropped again on writing, so
    // the text does not round-trip literally here although the value does.
    const C::t with = C::t_of_sexp(of_string("((synthetic ()) (exegy_repeaters ()))"));
    EXPECT_EQ(C::compare(with, without), 0);
    EXPECT_EQ(mach(C::sexp_of_t(with)), "((synthetic()))");
    // This order is also the order of the binary layout checked above: synthetic is seventh, hence
    // its tag at offset 6.
    EXPECT_EQ(
        C::Fields::field_names(),
        (std::vector<std::string>{"activ", "ouch_pricing", "mama_lbm", "mama_wmw", "feedos",
                                  "fromlog", "synthetic", "exegy", "exegy_repeaters", "dart"}));
}

TEST(QfIntfFeedSet, SecondGroupRecords) {
    namespace F = C::Feedos;
    const F::t no_feeds{};
    // Unlike exegy_repeaters in the outer set, an empty feeds list is still written, and leaving
    // it out on reading is an error. In binary it is a zero length followed by two absent options.
    EXPECT_EQ(mach(F::sexp_of_t(no_feeds)), "((feeds()))");
    EXPECT_EQ(bin_test::dump<F::Bin_io>(no_feeds), (bin_test::Bytes{0, 0, 0}));
    EXPECT_EQ(plinth::test::of_sexp_message([] { F::t_of_sexp(of_string("()")); }),
              "qf_intf.Config.Feedos.t_of_sexp: the following record elements were undefined: "
              "feeds");

    F::Error_levels::t levels{};
    levels.enable_error_levels = true;
    levels.enable_debug_levels = false;
    EXPECT_EQ(mach(F::Error_levels::sexp_of_t(levels)),
              "((enable_error_levels true)(enable_debug_levels false))");
    // An absent flag takes one byte and a present one two: 1 1 is the true error flag, 0 0 two
    // absent flags, 1 0 the false debug flag, and the last 0 another absent one. A flag set to
    // false is thus distinct from an unset flag.
    EXPECT_EQ(bin_test::dump<F::Error_levels::Bin_io>(levels),
              (bin_test::Bytes{1, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(F::Error_levels::compare(F::Error_levels::t_of_sexp(of_string("()")), {}), 0);

    const F::feed entry{.server = "srv",
                        .port = 6040,
                        .user = "u",
                        .pass = C::Password::t("pw"),
                        .exchanges = {plinth::String_id::of_string("XNYS")}};
    F::t feeds{
        .feeds = {entry}, .trace_all_areas = F::Trace_all_areas::t{}, .trace_user_area = levels};
    feeds.trace_all_areas->logfile = "trace.log";
    const std::string feeds_text =
        "((feeds(((server srv)(port 6040)(user u)(pass pw)(exchanges(XNYS)))))"
        "(trace_all_areas((logfile trace.log)))"
        "(trace_user_area((enable_error_levels true)(enable_debug_levels false))))";
    EXPECT_EQ(mach(F::sexp_of_t(feeds)), feeds_text);
    EXPECT_EQ(F::compare(F::t_of_sexp(of_string(feeds_text)), feeds), 0);
    EXPECT_EQ(F::compare(bin_test::load<F::Bin_io>(bin_test::dump<F::Bin_io>(feeds)), feeds), 0);
    // The quoted atom keeps its leading blank, so the identifier check sees it and refuses it
    // instead of trimming.
    EXPECT_EQ(plinth::test::of_sexp_message([] {
                  F::feed_of_sexp(
                      of_string("((server s) (port 1) (user u) (pass p) (exchanges (\" X\")))"));
              }),
              "' X' is not a valid identifier because it has whitespace on the edge");

    const C::Fromlog::t log{.log_file = "q", .start_time = 0.0, .stop_time = 60.0};
    // Length 1 and 'q', then two little-endian doubles: eight zero bytes for 0.0, and 60.0, whose
    // bit pattern 0x404e000000000000 ends in 4e 40.
    EXPECT_EQ(bin_test::dump<C::Fromlog::Bin_io>(log),
              (bin_test::Bytes{1, 'q', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4e, 0x40}));
    // A stop time before the start time survives the round trip, so the conversions do not check
    // the order of the two.
    const C::Fromlog::t backwards{.log_file = "q", .start_time = 60.0, .stop_time = 0.0};
    EXPECT_EQ(
        C::Fromlog::compare(C::Fromlog::t_of_sexp(C::Fromlog::sexp_of_t(backwards)), backwards), 0);

    // Every missing required field is listed in one message. The optional which_instruments is not
    // among them.
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { C::Exegy_repeater::t_of_sexp(of_string("((repeater (h 1)))")); }),
              "qf_intf.Config.Exegy_repeater.t_of_sexp: the following record elements were "
              "undefined: entitlement_codes_file measure_latency_every");
    // The span is text with a unit: "1m" reads as 60.0 seconds and is written back as "1m".
    const C::Exegy_repeater::t r = C::Exegy_repeater::t_of_sexp(of_string(
        "((repeater (rep 1)) (entitlement_codes_file codes) (measure_latency_every 1m))"));
    EXPECT_EQ(C::Exegy_repeater::compare(r, feed_set_repeater(1)), 0);
    EXPECT_EQ(mach(C::Exegy_repeater::sexp_of_t(r)),
              "((repeater(rep 1))(entitlement_codes_file codes)(measure_latency_every 1m))");
}

TEST(QfIntfFeedSet, Order) {
    C::t with_activ;
    with_activ.activ = C::Activ::t{};
    // A present field sorts before an absent one, the opposite of how std::optional compares.
    EXPECT_LT(C::compare(with_activ, C::empty), 0);
    C::t one;
    one.exegy_repeaters = {feed_set_repeater(1)};
    C::t two;
    two.exegy_repeaters = {feed_set_repeater(1), feed_set_repeater(2)};
    // With equal first elements, the list that has one more sorts later.
    EXPECT_LT(C::compare(one, two), 0);
    EXPECT_GT(C::compare(two, one), 0);
    EXPECT_EQ(C::compare(two, two), 0);
}

TEST(QfIntfFeedSet, Validate) {
    const std::string needs_dart = "must specify dart to use exegy";
    const std::string one_feed = "cannot use both synthetic and fromlog";
    const std::string one_user =
        "dart.userid, mama_lbm.altuserid, and mama_wmw.altuserid must be the same";
    // Builds a configuration by letting f modify an empty one, so a table row states just the
    // fields that matter to it.
    const auto with = [](auto f) {
        C::t c;
        f(c);
        return c;
    };
    const C::Exegy::t exegy{.server_address = "a",
                            .userid = "b",
                            .password = C::Password::t("c"),
                            .config_file = "d",
                            .entitlement_codes_file = "e",
                            .queue_size = std::nullopt,
                            .which_instruments = std::nullopt,
                            .subscription_mode = std::nullopt};
    const C::Fromlog::t log{.log_file = "q", .start_time = 0.0, .stop_time = 60.0};
    struct row {
        const char* name;
        C::t config;
        std::vector<std::string> errors;
    };
    // Dart is demanded by exegy and by repeaters alike. Ids are compared exactly, so "a" and "A"
    // differ, and unset records take no part: dart alone passes. The row "what is not checked"
    // records what validation accepts: a Wmw record under mama_lbm, duplicate repeaters and a
    // FeedOS record with no feeds. The last row fixes the order of the messages when several rules
    // fail at once.
    const std::vector<row> rows = {
        {"exegy without dart", with([&](C::t& c) { c.exegy = exegy; }), {needs_dart}},
        {"a repeater without dart",
         with([](C::t& c) { c.exegy_repeaters = {feed_set_repeater(1)}; }),
         {needs_dart}},
        {"exegy with dart",
         with([&](C::t& c) {
             c.exegy = exegy;
             c.exegy_repeaters = {feed_set_repeater(1)};
             c.dart = feed_set_dart("a");
         }),
         {}},
        {"synthetic and fromlog",
         with([&](C::t& c) {
             c.synthetic = C::Synthetic::t{};
             c.fromlog = log;
         }),
         {one_feed}},
        {"synthetic alone", with([](C::t& c) { c.synthetic = C::Synthetic::t{}; }), {}},
        {"fromlog alone", with([&](C::t& c) { c.fromlog = log; }), {}},
        {"two MAMA ids",
         with([](C::t& c) {
             c.mama_lbm = feed_set_mama("a");
             c.mama_wmw = feed_set_mama("b");
         }),
         {one_user}},
        {"one id three times",
         with([](C::t& c) {
             c.mama_lbm = feed_set_mama("a");
             c.mama_wmw = feed_set_mama("a");
             c.dart = feed_set_dart("a");
         }),
         {}},
        {"ids differing in case",
         with([](C::t& c) {
             c.mama_wmw = feed_set_mama("a");
             c.dart = feed_set_dart("A");
         }),
         {one_user}},
        {"dart alone", with([](C::t& c) { c.dart = feed_set_dart("x"); }), {}},
        {"what is not checked",
         with([](C::t& c) {
             c.mama_lbm = feed_set_mama("a");  // a Wmw record
             c.exegy_repeaters = {feed_set_repeater(1), feed_set_repeater(1)};
             c.dart = feed_set_dart("a");
             c.feedos = C::Feedos::t{};
         }),
         {}},
        {"all three rules, in order",
         with([&](C::t& c) {
             c.exegy = exegy;
             c.synthetic = C::Synthetic::t{};
             c.fromlog = log;
             c.mama_lbm = feed_set_mama("a");
             c.mama_wmw = feed_set_mama("b");
         }),
         {needs_dart, one_feed, one_user}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const tolvar::Validate::t result = C::validate(r.config);
        // A rendered error is the path, then ": ", then the message. These rules concern the whole
        // set, so the path is empty and the text starts with the colon, as the loop below
        // confirms.
        EXPECT_EQ(tolvar::Validate::errors(result), [&] {
            std::vector<std::string> out;
            for (const std::string& e : r.errors) {
                out.push_back(": " + e);
            }
            return out;
        }());
        for (const auto& failure : result) {
            EXPECT_TRUE(failure.path.empty());
        }
    }
}

TEST(QfIntfFeedSet, PasswordsInConversionErrors) {
    // The unknown field "bogus" makes the outermost record fail, so the error carries the whole
    // configuration, including three passwords at different depths.
    const std::string text =
        "((activ ((service_location l) (user u) (pass a-pass)))"
        " (feedos ((feeds (((server s) (port 1) (user u) (pass f-pass) (exchanges ()))))))"
        " (exegy ((server_address a) (userid b) (password e-pass) (config_file d)"
        " (entitlement_codes_file e)))"
        " (bogus 1))";
    try {
        C::t_of_sexp(of_string(text));
        // Reached just when the conversion did not throw. An exception of another type escapes the
        // handler and fails the test as well.
        ADD_FAILURE() << "read";
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        EXPECT_EQ(mach(e.sexp()),
                  "((activ((service_location l)(user u)(pass <redacted>)))"
                  "(feedos((feeds(((server s)(port 1)(user u)(pass <redacted>)(exchanges()))))))"
                  "(exegy((server_address a)(userid b)(password <redacted>)(config_file d)"
                  "(entitlement_codes_file e)))(bogus 1))");
    }
    // A failure inside a nested FeedOS entry.
    try {
        // The error carries the smallest expression that failed, here the atom x, so the
        // neighbouring password is not part of it.
        C::t_of_sexp(of_string("((feedos ((feeds (((server s) (port x) (user u) (pass f-pass)"
                               " (exchanges ())))))))"));
        ADD_FAILURE() << "read";
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        EXPECT_EQ(mach(e.sexp()), "x");
    }
    try {
        // With port missing, the failing expression is the entry itself, which does contain the
        // password and must show it redacted.
        C::t_of_sexp(of_string("((feedos ((feeds (((server s) (user u) (pass f-pass)"
                               " (exchanges ())))))))"));
        ADD_FAILURE() << "read";
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        EXPECT_EQ(mach(e.sexp()), "((server s)(user u)(pass <redacted>)(exchanges()))");
    }
    // The file and binary forms keep passwords.
    C::t c;
    C::Activ::t a{};
    a.pass = C::Password::t("a-pass");
    c.activ = a;
    // Redaction applies to error expressions alone. Were it applied to sexp_of_t too, a saved
    // configuration would read back with the placeholder as its password.
    EXPECT_EQ(C::t_of_sexp(C::sexp_of_t(c)).activ->pass.reveal(), "a-pass");
    EXPECT_EQ(bin_test::load<C::Bin_io>(bin_test::dump<C::Bin_io>(c)).activ->pass.reveal(),
              "a-pass");
}

}  // namespace
