/*
 * Checks that order-file lines and typed entries convert into each other as expected, errors
 * included. Tables of rows drive most tests: a row pairs a line's text with the entry it gives or
 * the exact text of what is raised, and small builders supply the entries so that a row shows only
 * what differs. Stamps are local times, so results hang on the process-wide TZ variable and on the
 * library's machine zone. A scoped object pins both before a line is read or written and puts them
 * back afterwards, either through the fixture or inside a test that needs several zones.
 */
#include "domain/order/order_file_line.hpp"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "domain/order/order_file.hpp"

namespace {

namespace OF = tolvar::Order_file;
namespace Entry = OF::Entry;
using tolvar::Account;
using tolvar::Symbol::Route;
using tolvar::Symbol::Trading;

// `TZ` set for the object's life, the machine zone refreshed on both ends.
class ofl_scoped_tz {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid once the environment changes. The order after that matters too: the
    // variable first, then tzset for the C library, then the refresh of the library's own machine
    // zone.
    explicit ofl_scoped_tz(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
        plinth::Zone::machine_zone({.refresh = true});
    }
    // Repeats the constructor's sequence with the old value. A TZ that was absent is unset again,
    // not set to an empty text, since the C library treats the two differently. Objects must end
    // in the reverse order of their creation, or an inner zone would outlive its scope.
    ~ofl_scoped_tz() {
        old_ ? setenv("TZ", old_->c_str(), 1) : unsetenv("TZ");
        tzset();
        plinth::Zone::machine_zone({.refresh = true});
    }
    // A copy would run the destructor a second time and restore the zone while the first object
    // still needs it.
    ofl_scoped_tz(const ofl_scoped_tz&) = delete;
    ofl_scoped_tz& operator=(const ofl_scoped_tz&) = delete;

private:
    // Empty means TZ was not set at construction, which is a different state from being set to an
    // empty value.
    std::optional<std::string> old_;
};

// The machine zone pinned for the test's life.
class OrderFileLine : public testing::Test {
private:
    // GoogleTest builds a new fixture object for each test, so the zone is set before the test
    // body starts and restored after it ends.
    ofl_scoped_tz tz_{"America/New_York"};
};

// 2024-03-10 09:30:00 in New York (EDT).
constexpr double ofl_time = 1710077400.0;
// The stamp of ofl_time as the writer spells it, with six decimals. 1710077400 is 13:30 UTC, and
// New York is four hours behind on that day, since the clocks had gone forward earlier that
// morning.
const std::string ofl_stamp = "2024-03-10 09:30:00.000000";

// Symbol, route and account are fixed, so the order lines built from this share the middle part
// IBM|ROUTE|ACCT. The designated initializers have to follow the declaration order of the order's
// fields, so moving a field there stops this from compiling.
OF::Order::t ofl_order(OF::Dir_marking::t dir, std::string id, int64_t quantity,
                       std::optional<int64_t> show, double price, OF::Time_in_force::t tif,
                       std::string other) {
    return OF::Order::t{.price = price,
                        .tsym = Trading::of_string("IBM"),
                        .route = Route::of_string("ROUTE"),
                        .quantity = quantity,
                        .show = show,
                        .dir_marking = dir,
                        .order_id = std::move(id),
                        .account = Account::of_string("ACCT"),
                        .time_in_force = std::move(tif),
                        .other = std::move(other)};
}

// With the defaults, ofl_buy(100) stands for the fields B|id1|IBM|ROUTE|ACCT|100|12.5|D| with no
// show quantity and an empty last field.
Entry::t ofl_buy(int64_t quantity, std::optional<int64_t> show = std::nullopt,
                 OF::Time_in_force::t tif = OF::Time_in_force::Day{}, std::string other = "") {
    return Entry::Order{ofl_order(OF::Dir_marking::t::Buy, "id1", quantity, show, 12.5,
                                  std::move(tif), std::move(other))};
}

// The side is fixed at Sell_short, which lines spell T: ofl_cancel("c9", 1.5) is written as
// C|c9|T|IBM|ROUTE|ACCT|1.500000.
Entry::t ofl_cancel(std::string id, double price) {
    return Entry::Cancel{OF::Cancel::t{.order_id = std::move(id),
                                       .dir_marking = OF::Dir_marking::t::Sell_short,
                                       .tsym = Trading::of_string("IBM"),
                                       .route = Route::of_string("ROUTE"),
                                       .account = Account::of_string("ACCT"),
                                       .price = price}};
}

// Builds the symbol form whatever the text, so "%ALL%" gives a symbol here and not the All scope.
// The scope-word test depends on that.
Entry::t ofl_halt_sym(const std::string& s) {
    return Entry::Halt{OF::Halt_resume_data::Sym{Trading::of_string(s)}};
}

// The entry read from the line, or the machine form of what it raised.
std::string ofl_read(const std::string& line, Entry::t& entry) {
    // When parse throws, the expectations below it are skipped and `entry` keeps the caller's
    // value. Without a throw the result is the text "no exception", which the callers compare
    // against.
    return plinth::test::raised([&] {
        OF::Line::t l = OF::Line::parse(line);
        // The parsed line keeps the whole input, stamp included, and not only the part after the
        // stamp.
        EXPECT_EQ(l.line, line);
        EXPECT_EQ(l.time, ofl_time) << line;
        entry = l.entry;
    });
}

// Covers the reader alone, including spellings the writer does not produce, such as 12.5 without
// trailing zeros, L for Closing and quantities in hexadecimal.
TEST_F(OrderFileLine, LinesToEntriesOrErrors) {
    struct row {
        std::string fields;  // after the time stamp and its '|'
        // The alternative held selects the check: an entry means the line must parse to it, a
        // string means parsing must raise exactly that text.
        std::variant<Entry::t, std::string> expected;
    };
    using Hrd = OF::Halt_resume_data::t;
    // Keeps the id at id1 and leaves the rest to the row, so one helper serves the S, T and X
    // tags.
    auto sell = [](OF::Dir_marking::t d, int64_t q, std::optional<int64_t> show, double price,
                   OF::Time_in_force::t tif, std::string other) -> Entry::t {
        return Entry::Order{ofl_order(d, "id1", q, show, price, std::move(tif), std::move(other))};
    };
    using DM = OF::Dir_marking::t;
    using TIF = OF::Time_in_force::t;
    // An order needs eight fields after its tag, so the closing '|' in D| counts: it delimits an
    // empty last field, and without it only seven remain and the line is refused. For the
    // quantities, 0x10 is 16, 1_000@0b11 is 1000 showing 3, and 4611686018427387903 is 2^62 - 1,
    // the largest 63-bit signed value, so one more fails. Rows on conversion order hold several
    // bad fields at once, and the message shows which was converted first.
    const std::vector<row> rows = {
        // Every tag.
        {"B|id1|IBM|ROUTE|ACCT|100|12.5|D|", ofl_buy(100)},
        {"S|id1|IBM|ROUTE|ACCT|100@10|1.25|L|note",
         sell(DM::Sell_long, 100, 10, 1.25, OF::Time_in_force::Closing{}, "note")},
        {"T|id1|IBM|ROUTE|ACCT|7|3|O|",
         sell(DM::Sell_short, 7, {}, 3.0, TIF{OF::Time_in_force::Opening{}}, "")},
        {"X|id1|IBM|ROUTE|ACCT|7|3|IOC|a b",
         sell(DM::Sell_short_exempt, 7, {}, 3.0, TIF{OF::Time_in_force::IOC{}}, "a b")},
        {"C|c9|T|IBM|ROUTE|ACCT|1.5", ofl_cancel("c9", 1.5)},
        {"H|%ALL%", Entry::Halt{Hrd{OF::Halt_resume_data::All{}}}},
        {"R|%ASK%", Entry::Resume{Hrd{OF::Halt_resume_data::Ask{}}}},
        {"H|%BID%|extra", Entry::Halt{Hrd{OF::Halt_resume_data::Bid{}}}},
        {"H|IBM", ofl_halt_sym("IBM")},
        {"H|%all%", ofl_halt_sym("%all%")},
        {"M", Entry::Message{""}},
        {"M|", Entry::Message{""}},
        {"M|a|b", Entry::Message{"a|b"}},
        {"P|x||y", Entry::Ping{"x||y"}},
        // Empty identifiers are refused, an empty order id is not.
        {"B||IBM|ROUTE|ACCT|100|12.5|D|",
         [] {
             // Starts from the plain buy so that the id is the sole difference from the first row.
             Entry::t e = ofl_buy(100);
             std::get<Entry::Order>(e).order.order_id = "";
             return e;
         }()},
        {"H|", "(Invalid_argument\"Attempt to use empty identifier\")"},
        {"H", "(Failure\"Halt_resume_data.of_string: illegal argument \")"},
        // Bad tags and field counts.
        {"Q|x", "(Failure\"parse_fields: illegal tag: Q\")"},
        {"b|id1|IBM|ROUTE|ACCT|100|12.5|D|", "(Failure\"parse_fields: illegal tag: b\")"},
        {"", "(Failure\"parse_fields: illegal tag: \")"},
        {"B|id1|IBM|ROUTE|ACCT|100|12.5|D",
         "(Failure\"parse_order: illegal arguments: id1|IBM|ROUTE|ACCT|100|12.5|D\")"},
        {"B|id1|IBM|ROUTE|ACCT|100|12.5|D|a|b",
         "(Failure\"parse_order: illegal arguments: id1|IBM|ROUTE|ACCT|100|12.5|D|a|b\")"},
        {"C|c9|T|IBM|ROUTE|ACCT",
         "(Failure\"parse_cancel: illegal arguments: c9|T|IBM|ROUTE|ACCT\")"},
        // Quantities: the 63-bit integer syntax, the show read first.
        {"B|id1|IBM|ROUTE|ACCT|0x10|12.5|D|", ofl_buy(16)},
        {"B|id1|IBM|ROUTE|ACCT|1_000@0b11|12.5|D|", ofl_buy(1000, 3)},
        {"B|id1|IBM|ROUTE|ACCT|-5|12.5|D|", ofl_buy(-5)},
        {"B|id1|IBM|ROUTE|ACCT|4611686018427387903|12.5|D|", ofl_buy(4611686018427387903)},
        {"B|id1|IBM|ROUTE|ACCT|4611686018427387904|12.5|D|", "(Failure int_of_string)"},
        {"B|id1|IBM|ROUTE|ACCT|+100|12.5|D|", "(Failure int_of_string)"},
        {"B|id1|IBM|ROUTE|ACCT|100@|12.5|D|", "(Failure int_of_string)"},
        {"B|id1|IBM|ROUTE|ACCT||12.5|D|", "(Failure int_of_string)"},
        {"B|id1|IBM|ROUTE|ACCT| 100|12.5|D|", "(Failure int_of_string)"},
        {"B|id1|IBM|ROUTE|ACCT|100@1@2|12.5|D|", "(Failure int_of_string)"},
        // Time in force: "L" is Closing, anything unknown is kept.
        {"B|id1|IBM|ROUTE|ACCT|100|12.5|GTC|", ofl_buy(100, {}, OF::Time_in_force::Unknown{"GTC"})},
        {"B|id1|IBM|ROUTE|ACCT|100|12.5||", ofl_buy(100, {}, OF::Time_in_force::Unknown{""})},
        // Conversion order of an order: quantity, account, route, trading symbol, price.
        {"B|id1| IBM|ROUTE|ACCT |x|y|D|", "(Failure int_of_string)"},
        {"B|id1| IBM|ROUTE|ACCT |1|y|D|",
         "(Invalid_argument\"'ACCT ' is not a valid identifier because it has whitespace on the "
         "edge\")"},
        {"B|id1| IBM||ACCT|1|y|D|", "(Invalid_argument\"Attempt to use empty identifier\")"},
        {"B|id1| IBM|ROUTE|ACCT|1|y|D|",
         "(Invalid_argument\"' IBM' is not a valid identifier because it has whitespace on the "
         "edge\")"},
        {"B|id1|IBM|ROUTE|ACCT|1|y|D|", "(Invalid_argument\"Float.of_string y\")"},
        // Conversion order of a cancel: price, account, route, trading symbol, side.
        {"C|c9|b||ROUTE| |x", "(Invalid_argument\"Float.of_string x\")"},
        {"C|c9|b||ROUTE|ACCT|1", "(Invalid_argument\"Attempt to use empty identifier\")"},
        {"C|c9|b|IBM|ROUTE|ACCT|1", "(Failure\"Dir_marking.of_string: illegal arguments: b\")"},
        // Seven decimals read exactly.
        {"C|c9|T|IBM|ROUTE|ACCT|1.2345678", ofl_cancel("c9", 1.2345678)},
    };
    for (const row& r : rows) {
        const std::string line = ofl_stamp + "|" + r.fields;
        // Adds the line to failures reported inside ofl_read as well, where the row is not known.
        SCOPED_TRACE(line);
        // A placeholder that no row expects, so an entry that was never assigned cannot pass for a
        // correct one.
        Entry::t entry = Entry::Message{"unread"};
        const std::string raised = ofl_read(line, entry);
        if (const auto* e = std::get_if<Entry::t>(&r.expected)) {
            // The text of an exception is compared before the entry, so an unexpected throw shows
            // its own message and not just a mismatch with the placeholder.
            EXPECT_EQ(raised, "no exception");
            EXPECT_EQ(entry, *e);
        } else {
            EXPECT_EQ(raised, std::get<std::string>(r.expected));
        }
    }
}

TEST_F(OrderFileLine, SplitAndTimeStampErrors) {
    struct row {
        std::string line;
        std::string raised;
    };
    // A line is first split at its first '|', so a good stamp with nothing after it still fails
    // there. Next comes the tag, then the stamp: "yesterday|Q" is wrong in both and reports the
    // tag, while "yesterday|M|x" has a good tag and gets as far as the time. Month 13 has the
    // right shape and fails only when the date is built.
    const std::vector<row> rows = {
        {"", "(Failure\"parse_order_file: could not split: \")"},
        {"2024-03-10 09:30:00.000000", "(Failure\"parse_order_file: could not split: "
                                       "2024-03-10 09:30:00.000000\")"},
        // The tag is read before the time stamp.
        {"yesterday|Q", "(Failure\"parse_fields: illegal tag: Q\")"},
        {"yesterday|M|x", "(exn.Reraised Time.of_localstring(Invalid_argument\"no space in "
                          "date_ofday string: yesterday\"))"},
        {"2024-13-10 09:30:00|M|x",
         "(exn.Reraised Time.of_localstring(Invalid_argument\"Date.of_string (2024-13-10): "
         "(Failure \\\"Month.of_int_exn 13\\\")\"))"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::raised([&] { OF::Line::parse(r.line); }), r.raised) << r.line;
    }
}

// Runs the writer first and then feeds its text to the reader, so the two must agree on the
// spelling as well as on the values.
TEST_F(OrderFileLine, EntriesToLinesAndBack) {
    struct row {
        Entry::t entry;
        std::string fields;  // after the time stamp and its '|'
    };
    // Takes the entry by value and hands back the changed copy. Like `priced` below, it works on
    // orders only, because std::get throws for another alternative.
    auto with_id = [](Entry::t e, std::string id) {
        std::get<Entry::Order>(e).order.order_id = std::move(id);
        return e;
    };
    auto priced = [](Entry::t e, double price) {
        std::get<Entry::Order>(e).order.price = price;
        return e;
    };
    // Prices carry six decimals unless that loses a digit the seventh can hold: 12.5 becomes
    // 12.500000, while 1.2345678 would shrink to 1.234568 and so gets seven. Closing is written as
    // C although the reader also takes L, so a line read with L does not come back letter for
    // letter. The text of a message or ping is the rest of the line, which is why it may contain
    // '|'.
    const std::vector<row> rows = {
        // Orders write all eight fields, the show after '@' and `other` last.
        {ofl_buy(100), "B|id1|IBM|ROUTE|ACCT|100|12.500000|D|"},
        {ofl_buy(100, 10, OF::Time_in_force::Closing{}, "note"),
         "B|id1|IBM|ROUTE|ACCT|100@10|12.500000|C|note"},
        {ofl_buy(-3, -1, OF::Time_in_force::Unknown{"GTC"}, "a b"),
         "B|id1|IBM|ROUTE|ACCT|-3@-1|12.500000|GTC|a b"},
        {with_id(ofl_buy(1), ""), "B||IBM|ROUTE|ACCT|1|12.500000|D|"},
        {Entry::Order{ofl_order(OF::Dir_marking::t::Sell_short_exempt, "x", 5, {}, 0.25,
                                OF::Time_in_force::IOC{}, "")},
         "X|x|IBM|ROUTE|ACCT|5|0.250000|IOC|"},
        // Seven decimals where six lose the price.
        {priced(ofl_buy(1), 1.2345678), "B|id1|IBM|ROUTE|ACCT|1|1.2345678|D|"},
        {priced(ofl_buy(1), 100.0000001), "B|id1|IBM|ROUTE|ACCT|1|100.0000001|D|"},
        {priced(ofl_buy(1), -0.0000001), "B|id1|IBM|ROUTE|ACCT|1|-0.0000001|D|"},
        {ofl_cancel("c9", 1.5), "C|c9|T|IBM|ROUTE|ACCT|1.500000"},
        {ofl_cancel("", 2.0), "C||T|IBM|ROUTE|ACCT|2.000000"},
        {Entry::Halt{OF::Halt_resume_data::All{}}, "H|%ALL%"},
        {Entry::Resume{OF::Halt_resume_data::Bid{}}, "R|%BID%"},
        {Entry::Resume{OF::Halt_resume_data::Ask{}}, "R|%ASK%"},
        {ofl_halt_sym("IBM"), "H|IBM"},
        {Entry::Message{"a|b"}, "M|a|b"},
        {Entry::Message{""}, "M|"},
        {Entry::Ping{"|"}, "P||"},
    };
    for (const row& r : rows) {
        const std::string line = ofl_stamp + "|" + r.fields;
        EXPECT_EQ(OF::string_of_time_entry(ofl_time, r.entry), line);
        // Equality covers time, entry and text together. It can be exact here because the stamp
        // falls on a whole second and the prices survive being written.
        EXPECT_EQ(OF::Line::parse(line), (OF::Line::t{ofl_time, r.entry, line}));
    }
    // A price off the grid is written on it, with six decimals when they carry the grid price.
    for (const auto& [price, field] : std::vector<std::pair<double, std::string>>{
             {0.000010001, "0.000010"}, {0.12345678, "0.1234568"}, {2.00000004, "2.000000"}}) {
        // The grid step is 0.0000001. 0.000010001 rounds to 0.0000100, which six decimals can
        // hold, so 0.000010 is written; 0.12345678 rounds to 0.1234568 and needs all seven;
        // 2.00000004 rounds to 2.0000000 and is written as 2.000000.
        const std::string line = ofl_stamp + "|C|c9|T|IBM|ROUTE|ACCT|" + field;
        EXPECT_EQ(OF::string_of_time_entry(ofl_time, ofl_cancel("c9", price)), line);
        // The price read back is the rounded one, so the entry differs from the one written. What
        // must hold is that writing it a second time gives the same line.
        const OF::Line::t again = OF::Line::parse(line);
        EXPECT_EQ(OF::string_of_time_entry(again.time, again.entry), line);
    }
    // The stream form has to give the same text as the string form, with no line end added.
    std::ostringstream out;
    OF::pp_time_entry(out, ofl_time, ofl_halt_sym("IBM"));
    EXPECT_EQ(out.str(), ofl_stamp + "|H|IBM");
}

// Once the process writes times in the new form (with an offset), the stamps stay in the form
// the reader takes; each switch is a one-way change, so each runs in a child.
TEST_F(OrderFileLine, StampsKeepTheReadersFormWhateverTheTimeFormat) {
    // In this style the child starts the test program afresh and runs up to the death test, so the
    // fixture pins the zone there too, and no time format is carried over from an earlier check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<Entry::t> entries = {Entry::Ping{"hb"}, ofl_cancel("c9", 1.5), ofl_buy(100)};
    // Runs in the child and reports through the exit code, since expectations recorded there would
    // not reach the parent's results.
    auto stamps_read_back = [&entries](void (*switch_format)()) {
        switch_format();
        // Shows that the switch took effect: the library's general time text must now differ from
        // the stamp. Without this the check would also pass if the switch did nothing.
        bool ok = plinth::Time::to_string(ofl_time) != ofl_stamp;
        for (const Entry::t& entry : entries) {
            const std::string line = OF::string_of_time_entry(ofl_time, entry);
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix. A line with the wrong stamp ends the condition there and is not parsed.
            ok = ok && line.rfind(ofl_stamp + "|", 0) == 0 &&
                 OF::Line::parse(line) == OF::Line::t{ofl_time, entry, line};
        }
        // Leaves the process without unwinding, so the fixture's destructor does not run; the
        // child's environment goes away with it.
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(stamps_read_back(&plinth::Time::write_new_string_and_sexp_formats__read_both),
                testing::ExitedWithCode(0), "");
    // Needs a child of its own because the switch cannot be undone; the parent keeps the format it
    // started with, ready for the tests that follow.
    EXPECT_EXIT(stamps_read_back(&plinth::Time::write_new_string_and_sexp_formats__read_only_new),
                testing::ExitedWithCode(0), "");
}

// A symbol spelt like a scope word is written as that word and reads back as the scope.
TEST_F(OrderFileLine, SymbolSpeltLikeAScopeWord) {
    const std::string line = OF::string_of_time_entry(ofl_time, ofl_halt_sym("%ALL%"));
    EXPECT_EQ(line, ofl_stamp + "|H|%ALL%");
    // The match is on the exact spelling: the lower-case %all% in the reader's table stays a
    // symbol.
    EXPECT_EQ(OF::Line::parse(line).entry,
              Entry::t(Entry::Halt{OF::Halt_resume_data::t{OF::Halt_resume_data::All{}}}));
}

// The writer raises where the text could not be split back into the same fields, and the message
// names the offending field.
TEST_F(OrderFileLine, WriterRefusesWhatWouldNotReadBack) {
    // Quantity, price and side stay valid, so only the three texts passed in can cause the
    // refusal.
    auto order_with = [](std::string id, std::string other, OF::Time_in_force::t tif) {
        return Entry::t{Entry::Order{ofl_order(OF::Dir_marking::t::Buy, std::move(id), 1, {}, 1.0,
                                               std::move(tif), std::move(other))}};
    };
    const OF::Time_in_force::t day = OF::Time_in_force::Day{};
    struct row {
        Entry::t entry;
        std::string raised;
    };
    // `other` comes last, like the text of a message, yet may not hold a '|': the reader insists
    // on eight order fields, and x|y would make nine. Message and ping text may hold one and is
    // refused only for a line break, either \n or \r.
    const std::vector<row> rows = {
        {order_with("a|b", "", day),
         "(Invalid_argument\"string_of_time_entry: order_id holds a '|'\")"},
        {order_with("a", "x|y", day),
         "(Invalid_argument\"string_of_time_entry: other holds a '|'\")"},
        {order_with("a\nb", "", day),
         "(Invalid_argument\"string_of_time_entry: order_id holds a line break\")"},
        {order_with("a", "x\r", day),
         "(Invalid_argument\"string_of_time_entry: other holds a line break\")"},
        {order_with("a", "", OF::Time_in_force::Unknown{"G|TC"}),
         "(Invalid_argument\"string_of_time_entry: time_in_force holds a '|'\")"},
        {ofl_cancel("c|9", 1.0),
         "(Invalid_argument\"string_of_time_entry: order_id holds a '|'\")"},
        {Entry::Message{"one\ntwo"},
         "(Invalid_argument\"string_of_time_entry: text holds a line break\")"},
        {Entry::Ping{"\r"}, "(Invalid_argument\"string_of_time_entry: text holds a line break\")"},
        // Identifiers read from bytes are unchecked.
        {Entry::Halt{OF::Halt_resume_data::Sym{Trading::t::unchecked("A|B")}},
         "(Invalid_argument\"string_of_time_entry: scope holds a '|'\")"},
        {Entry::Order{[] {
             // Builds a valid order first and then swaps in the route through `unchecked`, leaving
             // the route as the only field that can be refused.
             OF::Order::t o =
                 ofl_order(OF::Dir_marking::t::Buy, "a", 1, {}, 1.0, OF::Time_in_force::Day{}, "");
             o.route = Route::t::unchecked("R\n");
             return o;
         }()},
         "(Invalid_argument\"string_of_time_entry: route holds a line break\")"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::raised([&] { OF::string_of_time_entry(ofl_time, r.entry); }),
                  r.raised);
    }
}

// Local time stamps on both sides of a daylight-saving change, in two pinned zones: written
// in the machine zone, read in the machine zone or in the zone given.
TEST(OrderFileLineZones, TimeStampsAcrossDaylightSavingChanges) {
    // The time is the instant in seconds since the epoch, and the stamp is what a wall clock in
    // the zone shows then.
    struct row {
        const char* zone;
        double time;
        std::string stamp;
    };
    // The rows sit on both sides of the skipped hour. In New York 1710052200 and 1710055800 are
    // one hour apart, yet the clock goes from 01:30 to 03:30; London does the same three weeks
    // later, from 00:30 to 02:30. Two rows add fractions to show that microseconds survive.
    const std::vector<row> rows = {
        {"America/New_York", 1710052200.0, "2024-03-10 01:30:00.000000"},
        {"America/New_York", 1710055800.0, "2024-03-10 03:30:00.000000"},
        {"America/New_York", 1710055800.25, "2024-03-10 03:30:00.250000"},
        {"Europe/London", 1711845000.0, "2024-03-31 00:30:00.000000"},
        {"Europe/London", 1711848600.0, "2024-03-31 02:30:00.000000"},
        {"Europe/London", 1711848600.000001, "2024-03-31 02:30:00.000001"},
    };
    const Entry::t entry = Entry::Ping{"hb"};
    for (const row& r : rows) {
        SCOPED_TRACE(r.zone + std::string(" ") + r.stamp);
        const plinth::Zone::t zone = plinth::Zone::find_exn(r.zone);
        {
            // The inner block ends this object before the next one is made, so the Tokyo setting
            // starts from the restored zone and the two do not overlap.
            ofl_scoped_tz tz(r.zone);
            const std::string line = OF::string_of_time_entry(r.time, entry);
            EXPECT_EQ(line, r.stamp + "|P|hb");
            // Near 1.7e9 neighbouring doubles lie about 2.4e-7 apart, so a fraction may not return
            // exactly; the tolerance allows about four such steps.
            EXPECT_NEAR(OF::Line::parse(line).time, r.time, 1e-6);
        }
        // Another machine zone: the zone given decides.
        ofl_scoped_tz other("Asia/Tokyo");
        EXPECT_NEAR(OF::Line::parse(r.stamp + "|P|hb", {.zone = zone}).time, r.time, 1e-6);
        // Without a zone the same text is read as Tokyo time. Tokyo is nine hours ahead of UTC, so
        // 01:30 there comes 14 hours before 01:30 in New York in winter, and the result must
        // differ.
        EXPECT_NE(OF::Line::parse(r.stamp + "|P|hb").time, r.time);
    }
}

// The stamp carries no UTC offset: the two instants of a repeated hour write the same text,
// which reads back as the later one (kept: the line format has nowhere to put the offset).
TEST(OrderFileLineZones, RepeatedHourReadsBackAsItsSecondInstant) {
    // This suite has no fixture, so the test pins the zone itself.
    ofl_scoped_tz tz("America/New_York");
    const Entry::t entry = Entry::Ping{"hb"};
    const double edt = 1730611800.0;  // 2024-11-03 01:30 EDT
    const double est = edt + 3600.0;  // 2024-11-03 01:30 EST
    for (const double time : {edt, est}) {
        const std::string line = OF::string_of_time_entry(time, entry);
        EXPECT_EQ(line, "2024-11-03 01:30:00.000000|P|hb");
        // For the first pass this is an hour later than the instant written: 1730611800 goes out
        // and 1730615400 comes back. Only the second pass returns its own time.
        EXPECT_EQ(OF::Line::parse(line).time, est);
    }
}

TEST(OrderFileTsym, SplitTsym) {
    // Folds three outcomes into one string: "no exception" for a symbol that is not split, a
    // Failure holding both parts for one that is, and the function's own error otherwise.
    auto split = [](const std::string& s) {
        return plinth::test::raised([&] {
            auto p = OF::split_tsym(Trading::of_string(s));
            // reuters_of_tsym must agree with the first half of the split, and be empty when there
            // is no split. This is not reached when split_tsym throws.
            EXPECT_EQ(OF::reuters_of_tsym(Trading::of_string(s)),
                      p ? std::optional(p->first) : std::nullopt);
            if (p) {
                // Thrown on purpose, as the way to pass the two parts out through `raised`.
                throw parenlib::Failure(p->first.text() + " " +
                                        tolvar::Symbol::Currency::to_string(p->second));
            }
        });
    };
    EXPECT_EQ(split("5-EUR=-USD"), "(Failure\"EUR= USD\")");
    EXPECT_EQ(split("5-VOD.L-GBp"), "(Failure\"VOD.L GBp\")");
    // These three are left whole: four parts where three are needed, a prefix other than 5, and
    // only two parts.
    EXPECT_EQ(split("5-A-B-C"), "no exception");
    EXPECT_EQ(split("6-A-B"), "no exception");
    EXPECT_EQ(split("5-A"), "no exception");
    EXPECT_EQ(split("5--USD"), "(Invalid_argument\"Attempt to use empty identifier\")");
    // The currency is read first.
    EXPECT_EQ(split("5--QQQ").substr(0, 40), "(Failure\"Couldn't convert currency QQQ: ");
}

TEST(OrderFilePipify, JoinsWithPipes) {
    EXPECT_EQ(OF::pipify(std::vector<std::string_view>{}), "");
    EXPECT_EQ(OF::pipify(std::vector<std::string_view>{"a"}), "a");
    // An empty element still takes its place between two pipes, just as an empty order id shows up
    // as B||IBM in a line.
    EXPECT_EQ(OF::pipify(std::vector<std::string_view>{"a", "", "b"}), "a||b");
}

// Far from the epoch a time's float step passes a microsecond: the stamp reads back to the
// float nearest its text, so writing it again may move it by a few microseconds; the fields
// stay as they are.
TEST_F(OrderFileLine, FarStampReadsToTheNearestFloat) {
    // Stamps in 1024 lie about 3e10 seconds before the epoch, where neighbouring doubles are about
    // 3.8 microseconds apart. The text .400000 falls between two of them and comes back as
    // .400002. The input also pads its seconds with a space, which the reader takes and the writer
    // replaces with a zero.
    const OF::Line::t first = OF::Line::parse("1024-03-09 09:30: 0.400000|P|x||y");
    EXPECT_EQ(first.entry, Entry::t(Entry::Ping{"x||y"}));
    const std::string written = OF::string_of_time_entry(first.time, first.entry);
    EXPECT_EQ(written, "1024-03-09 09:30:00.400002|P|x||y");
    const OF::Line::t again = OF::Line::parse(written);
    EXPECT_EQ(again.entry, first.entry);
    // The tolerance covers a little over two steps of the double at this distance, enough for the
    // shift of one more reading.
    EXPECT_NEAR(again.time, first.time, 1e-5);
    EXPECT_EQ(OF::string_of_time_entry(again.time, again.entry),
              "1024-03-09 09:30:00.400005|P|x||y");
}

}  // namespace
