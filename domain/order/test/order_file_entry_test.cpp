/*
 * Pins the text, s-expression and binary forms of order-file records, so that a change to any
 * stored form fails a test. The small field types are tested first, then the records and entries
 * built from them, using two shared sample records. Most cases write a value and compare it with a
 * literal, then read that literal back, so a reader and writer that drift together are still
 * caught. Refusals are checked by their exact message.
 */
#include "domain/order/order_file_entry.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/order/order_file_entry_bin.hpp"
#include "domain/order/order_file_fields_bin.hpp"

namespace {

namespace OF = tolvar::Order_file;
namespace Hrd = OF::Halt_resume_data;
namespace Dm = OF::Dir_marking;
namespace Tif = OF::Time_in_force;
using tolvar::Account;
using tolvar::Symbol::Route;
using tolvar::Symbol::Trading;

// The price 1.5 is exact in binary, so its bytes can be written out by hand. `show` is present and
// `other` is empty, which puts both a filled option and an empty string into the expected forms.
OF::Order::t ofe_order() {
    return OF::Order::t{.price = 1.5,
                        .tsym = Trading::of_string("IBM"),
                        .route = Route::of_string("R"),
                        .quantity = 100,
                        .show = 10,
                        .dir_marking = Dm::t::Buy,
                        .order_id = "id",
                        .account = Account::of_string("A"),
                        .time_in_force = Tif::Day{},
                        .other = ""};
}

// Uses a short sale where the order sample uses a buy, so its marking byte is 2 and cannot be
// mistaken for a zero.
OF::Cancel::t ofe_cancel() {
    return OF::Cancel::t{.order_id = "id",
                         .dir_marking = Dm::t::Sell_short,
                         .tsym = Trading::of_string("IBM"),
                         .route = Route::of_string("R"),
                         .account = Account::of_string("A"),
                         .price = 1.5};
}

TEST(OrderFileFields, Texts) {
    struct hrd_row {
        std::string text;
        Hrd::t value;
    };
    // The keywords are case-sensitive: "%all%" is not one, so it is read as an ordinary symbol and
    // must be written back unchanged.
    const std::vector<hrd_row> hrd = {
        {"%ALL%", Hrd::All{}},
        {"%BID%", Hrd::Bid{}},
        {"%ASK%", Hrd::Ask{}},
        {"IBM", Hrd::Sym{Trading::of_string("IBM")}},
        {"%all%", Hrd::Sym{Trading::of_string("%all%")}},
    };
    for (const hrd_row& r : hrd) {
        EXPECT_EQ(Hrd::of_string(r.text), r.value) << r.text;
        EXPECT_EQ(Hrd::to_string(r.value), r.text);
    }
    // Text that is no keyword has to be a valid identifier, so these two fail with the
    // identifier's own messages.
    EXPECT_EQ(plinth::test::raised([] { Hrd::of_string(""); }),
              "(Invalid_argument\"Attempt to use empty identifier\")");
    EXPECT_EQ(plinth::test::raised([] { Hrd::of_string("A|B"); }),
              "(Invalid_argument\"Identifier contains a pipe '|'\")");

    const std::vector<std::pair<std::string, Dm::t>> dm = {{"B", Dm::t::Buy},
                                                           {"S", Dm::t::Sell_long},
                                                           {"T", Dm::t::Sell_short},
                                                           {"X", Dm::t::Sell_short_exempt}};
    for (const auto& [text, value] : dm) {
        EXPECT_EQ(Dm::of_string(text), value);
        EXPECT_EQ(Dm::to_string(value), text);
    }
    // Matching is exact: lower case, empty, doubled and space-led letters are all refused, and the
    // message quotes the text as given.
    for (const std::string bad : {"b", "", "BB", " B"}) {
        EXPECT_EQ(plinth::test::raised([&] { Dm::of_string(bad); }),
                  "(Failure\"Dir_marking.of_string: illegal arguments: " + bad + "\")");
    }

    // `written` is separate from `text` because reading and writing are not always inverse: "L" is
    // read as Closing, which is written "C".
    struct tif_row {
        std::string text;
        Tif::t value;
        std::string written;
    };
    // Unrecognised text is kept in Unknown instead of being refused, even when it is empty or
    // differs from a code only by case, so it is written back as it came.
    const std::vector<tif_row> tif = {
        {"D", Tif::Day{}, "D"},     {"O", Tif::Opening{}, "O"},
        {"IOC", Tif::IOC{}, "IOC"}, {"C", Tif::Closing{}, "C"},
        {"L", Tif::Closing{}, "C"}, {"ioc", Tif::Unknown{"ioc"}, "ioc"},
        {"", Tif::Unknown{""}, ""}, {"GTC", Tif::Unknown{"GTC"}, "GTC"},
    };
    for (const tif_row& r : tif) {
        EXPECT_EQ(Tif::of_string(r.text), r.value) << r.text;
        EXPECT_EQ(Tif::to_string(r.value), r.written);
    }
}

TEST(OrderFileFields, SexpAndBytes) {
    struct row {
        std::string sexp;
        bin_test::Bytes bytes;
    };
    // Each row goes from s-expression to value, back to s-expression, out to bytes and in from
    // bytes. The argument is an empty tag whose only purpose is to carry the type T into the
    // generic lambda.
    auto check = [](auto tag, const std::vector<row>& rows) {
        using T = typename decltype(tag)::type;
        for (const row& r : rows) {
            SCOPED_TRACE(r.sexp);
            const T v = parenlib::of_sexp<T>(parenlib::Sexp::of_string(r.sexp));
            EXPECT_EQ(plinth::test::mach(parenlib::sexp_of(v)), r.sexp);
            EXPECT_EQ(bin_test::dump<wirepack::Binable::S<T>>(v), r.bytes);
            EXPECT_EQ(bin_test::load<wirepack::Binable::S<T>>(r.bytes), v);
        }
    };
    // The first byte is the constructor's position. Sym comes second, so it is tag 1 followed by a
    // length of 3 and the letters, while Bid and Ask are 2 and 3. Reordering constructors would
    // change these bytes.
    check(std::type_identity<Hrd::t>{},
          {{"All", {0}}, {"(Sym IBM)", {1, 3, 'I', 'B', 'M'}}, {"Bid", {2}}, {"Ask", {3}}});
    check(std::type_identity<Dm::t>{},
          {{"Buy", {0}}, {"Sell_long", {1}}, {"Sell_short", {2}}, {"Sell_short_exempt", {3}}});
    check(std::type_identity<Tif::t>{}, {{"Day", {0}},
                                         {"Opening", {1}},
                                         {"IOC", {2}},
                                         {"Closing", {3}},
                                         {"(Unknown X)", {4, 1, 'X'}}});
    // Lower-case first letters read too; "ioc" is no constructor name.
    EXPECT_EQ(Tif::t_of_sexp(parenlib::Sexp::atom("iOC")), Tif::t{Tif::IOC{}});
    // Only the constructor's name is lenient about its first letter; the argument keeps its case,
    // giving "x" and not "X".
    EXPECT_EQ(Tif::t_of_sexp(parenlib::Sexp::of_string("(unknown x)")), Tif::t{Tif::Unknown{"x"}});
    EXPECT_EQ(Dm::t_of_sexp(parenlib::Sexp::atom("sell_short_exempt")), Dm::t::Sell_short_exempt);
    EXPECT_EQ(Hrd::t_of_sexp(parenlib::Sexp::of_string("(sym X)")),
              Hrd::t{Hrd::Sym{Trading::of_string("X")}});
    struct error_row {
        std::string sexp;
        std::string message;
    };
    // One row for each way a constructor can be misused: an unknown name, an argument where none
    // is taken, a missing argument, and one argument too many.
    const std::vector<error_row> errors = {
        {"ioc", "order_file.Time_in_force.t_of_sexp: unexpected sum tag"},
        {"(Day)", "order_file.Time_in_force.t_of_sexp: sum tag does not take arguments"},
        {"Unknown", "order_file.Time_in_force.t_of_sexp: sum tag must be a structured value"},
        {"(Unknown a b)",
         "order_file.Time_in_force.t_of_sexp: sum tag \"Unknown\" has incorrect number of "
         "arguments"},
    };
    for (const error_row& e : errors) {
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Tif::t_of_sexp(parenlib::Sexp::of_string(e.sexp)); }),
                  e.message);
    }
    // The identifier's failure comes back wrapped in a conversion error that also carries the
    // offending atom.
    EXPECT_EQ(
        plinth::test::raised([] { Hrd::t_of_sexp(parenlib::Sexp::of_string("(Sym \" A\")")); }),
        "(Parenlib.Conv.Of_sexp_error(Failure\"' A' is not a valid identifier because it has "
        "whitespace on the edge\")\" A\")");
    // The tag tried is one past the last valid one, so adding a constructor makes these lines
    // fail. The position is 1 because the tag byte has already been consumed.
    EXPECT_EQ(bin_test::read_failure<Tif::Bin_io>({5}),
              "Sum_tag / order_file.Time_in_force.t at 1");
    EXPECT_EQ(bin_test::read_failure<Hrd::Bin_io>({4}),
              "Sum_tag / order_file.Halt_resume_data.t at 1");
    EXPECT_EQ(bin_test::read_failure<Dm::Bin_io>({4}), "Sum_tag / order_file.Dir_marking.t at 1");
}

// An order starts with its price, a cancel with its order id: each keeps its own field order.
TEST(OrderFileEntry, Bytes) {
    // 1.5 as an IEEE double is 0x3ff8000000000000, stored here with the lowest byte first.
    const bin_test::Bytes price = {0, 0, 0, 0, 0, 0, 0xf8, 0x3f};
    auto cat = [](std::vector<bin_test::Bytes> parts) {
        bin_test::Bytes out;
        for (const auto& p : parts) {
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    };
    // After the price: IBM and R with their lengths, quantity 100, then 1 and 10 for a present
    // `show`, 0 for Buy, the id, the account, 0 for Day, and 0 as the length of the empty `other`.
    const bin_test::Bytes order =
        cat({price, {3, 'I', 'B', 'M', 1, 'R', 100, 1, 10, 0, 2, 'i', 'd', 1, 'A', 0, 0}});
    const bin_test::Bytes cancel = cat({{2, 'i', 'd', 2, 3, 'I', 'B', 'M', 1, 'R', 1, 'A'}, price});
    EXPECT_EQ(bin_test::dump<OF::Order::Bin_io>(ofe_order()), order);
    EXPECT_EQ(bin_test::load<OF::Order::Bin_io>(order), ofe_order());
    EXPECT_EQ(bin_test::dump<OF::Cancel::Bin_io>(ofe_cancel()), cancel);
    EXPECT_EQ(bin_test::load<OF::Cancel::Bin_io>(cancel), ofe_cancel());

    struct row {
        OF::Entry::t entry;
        bin_test::Bytes bytes;
    };
    // An entry is its own tag followed by its payload's bytes. Halt of All is therefore 0, 0, and
    // Resume of X is tag 1, Sym's tag 1, length 1 and the letter. A message is free text, so it
    // may hold the pipe that identifiers refuse.
    const std::vector<row> rows = {
        {OF::Entry::Halt{Hrd::All{}}, {0, 0}},
        {OF::Entry::Resume{Hrd::Sym{Trading::of_string("X")}}, {1, 1, 1, 'X'}},
        {OF::Entry::Cancel{ofe_cancel()}, cat({{2}, cancel})},
        {OF::Entry::Message{"a|b"}, {3, 3, 'a', '|', 'b'}},
        {OF::Entry::Ping{""}, {4, 0}},
        {OF::Entry::Order{ofe_order()}, cat({{5}, order})},
    };
    for (const row& r : rows) {
        EXPECT_EQ(bin_test::dump<OF::Entry::Bin_io>(r.entry), r.bytes);
        EXPECT_EQ(bin_test::load<OF::Entry::Bin_io>(r.bytes), r.entry);
    }
    EXPECT_EQ(bin_test::read_failure<OF::Entry::Bin_io>({6}), "Sum_tag / order_file.Entry.t at 1");
    const OF::Line::t line{1.5, OF::Entry::Ping{""}, "x"};
    // The leading number is 1.5 as well, so the price bytes are reused; then come Ping's tag, its
    // empty text and the one-letter string.
    const bin_test::Bytes line_bytes = cat({price, {4, 0, 1, 'x'}});
    EXPECT_EQ(bin_test::dump<OF::Line::Bin_io>(line), line_bytes);
    EXPECT_EQ(bin_test::load<OF::Line::Bin_io>(line_bytes), line);
}

TEST(OrderFileEntry, Sexps) {
    // This is the compact printed form, with no space where a parenthesis or quote already
    // separates atoms. A present option prints as a one-element list, `(10)`, and an empty string
    // as a pair of quotes.
    const std::string order =
        "((price 1.5)(tsym IBM)(route R)(quantity 100)(show(10))(dir_marking Buy)(order_id id)"
        "(account A)(time_in_force Day)(other\"\"))";
    EXPECT_EQ(plinth::test::mach(OF::Order::sexp_of_t(ofe_order())), order);
    EXPECT_EQ(OF::Order::t_of_sexp(parenlib::Sexp::of_string(order)), ofe_order());
    const std::string cancel =
        "((order_id id)(dir_marking Sell_short)(tsym IBM)(route R)(account A)(price 1.5))";
    EXPECT_EQ(plinth::test::mach(OF::Cancel::sexp_of_t(ofe_cancel())), cancel);
    EXPECT_EQ(OF::Cancel::t_of_sexp(parenlib::Sexp::of_string(cancel)), ofe_cancel());
    // Records made by default hold identifiers their readers accept.
    EXPECT_EQ(OF::Order::t_of_sexp(OF::Order::sexp_of_t(OF::Order::t{})), OF::Order::t{});
    EXPECT_EQ(OF::Cancel::t_of_sexp(OF::Cancel::sexp_of_t(OF::Cancel::t{})), OF::Cancel::t{});
    const OF::Halt_resume_data::t sym = Hrd::Sym{};
    EXPECT_EQ(Hrd::t_of_sexp(Hrd::sexp_of_t(sym)), sym);
    const OF::Entry::t entry = OF::Entry::Cancel{ofe_cancel()};
    EXPECT_EQ(plinth::test::mach(OF::Entry::sexp_of_t(entry)), "(Cancel" + cancel + ")");
    // Lower-case first letters are accepted at both levels: on the entry's constructor here, and
    // on the nested one in "(halt all)" below.
    EXPECT_EQ(OF::Entry::t_of_sexp(parenlib::Sexp::of_string("(cancel" + cancel + ")")), entry);
    EXPECT_EQ(OF::Entry::t_of_sexp(parenlib::Sexp::of_string("(halt all)")),
              OF::Entry::t(OF::Entry::Halt{Hrd::All{}}));

    struct error_row {
        std::string sexp;
        std::string message;
    };
    // Each row departs from a readable cancel in one respect, so the message can have only one
    // cause: a field missing, repeated or unknown, an atom in place of the record, and a field
    // whose own reader refuses its value.
    const std::vector<error_row> errors = {
        {"((order_id id)(dir_marking Sell_short)(tsym IBM)(route R)(account A))",
         "order_file.Cancel.t_of_sexp: the following record elements were undefined: price"},
        {"((order_id id)(order_id id)(dir_marking Sell_short)(tsym IBM)(route R)(account A)"
         "(price 1))",
         "order_file.Cancel.t_of_sexp: duplicate fields: order_id"},
        {"((order_id id)(dir_marking Sell_short)(tsym IBM)(route R)(account A)(price 1)(x 1))",
         "order_file.Cancel.t_of_sexp: extra fields: x"},
        {"cancel", "order_file.Cancel.t_of_sexp: list instead of atom for record expected"},
        {"((order_id id)(dir_marking Sell_short)(tsym \"\")(route R)(account A)(price 1))",
         "Attempt to use empty identifier"},
    };
    for (const error_row& e : errors) {
        EXPECT_EQ(plinth::test::raised<parenlib::Conv::Of_sexp_error>(
                      [&] { OF::Cancel::t_of_sexp(parenlib::Sexp::of_string(e.sexp)); }),
                  e.message);
    }
}

TEST(OrderFileEntry, TestOrderAndFields) {
    // The helper returns an error-or-value, which `force` unwraps. The caller supplies marking,
    // symbol, route, quantity, `show` and price; the expectations below cover the fields it fills
    // in by itself.
    const OF::Order::t o = OF::Order::test_order(Dm::t::Sell_short, Trading::of_string("IBM"),
                                                 Route::of_string("R"), 5, std::nullopt, 2.0)
                               .force();
    EXPECT_EQ(o.order_id, "-1");
    EXPECT_EQ(o.account.text(), "Test-Not-a-real-account");
    EXPECT_EQ(o.time_in_force, Tif::t{Tif::Day{}});
    EXPECT_EQ(o.other, "");
    EXPECT_EQ(o.quantity, 5);
    EXPECT_EQ(OF::Order::Fields::field_names(),
              (std::vector<std::string>{"price", "tsym", "route", "quantity", "show", "dir_marking",
                                        "order_id", "account", "time_in_force", "other"}));
    // Field indices start at zero, so 4 is `show`, the fifth name in the list above. `fset`
    // returns a changed copy, and the last check on `o` confirms that the original still has no
    // value there.
    const OF::Order::t shown =
        parenlib::Slotgen::Field::fset(OF::Order::Fields::field<4>, o, std::optional<int64_t>(3));
    EXPECT_EQ(shown.show, 3);
    EXPECT_EQ(o.show, std::nullopt);
    // The names come in the same order as the fields in the binary form, so here the order id
    // leads and the price is last.
    EXPECT_EQ(
        OF::Cancel::Fields::field_names(),
        (std::vector<std::string>{"order_id", "dir_marking", "tsym", "route", "account", "price"}));
}

}  // namespace
