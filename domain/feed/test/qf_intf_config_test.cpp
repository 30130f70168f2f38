/*
 * Pins the text form, binary form, ordering and error messages of the feed configuration types, so
 * that a changed format fails against a literal. Values are printed with sexp_of_t or dumped to
 * bytes, then read back and checked with compare. Malformed input goes through of_sexp_message or
 * read_failure, which turn the error into a string to match. The last two tests cover passwords:
 * which forms reveal them, and how conversion errors replace them in the input they carry.
 */
#include "domain/feed/qf_intf_config.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/wirepack/lib/encoding.hpp"
#include "domain/feed/qf_intf_config_bin.hpp"

namespace {

namespace C = tolvar::Qf_intf::Config;
using parenlib::Sexp::of_string;
using plinth::test::mach;

// A polymorphic variant is written as its name's hash doubled plus one, four bytes with the lowest
// first, so 0xed038d3d appears in a dump as 3d 8d 03 ed. Renaming a constructor would change its
// bytes.
static_assert(wirepack::Encoding::hash_variant("Single_instrument") * 2 + 1 ==
              static_cast<int32_t>(0xed038d3d));
static_assert(wirepack::Encoding::hash_variant("Whole_exchange") * 2 + 1 ==
              static_cast<int32_t>(0x94a13b17));

// The message and the carried S-expression of the conversion error that `f` raises.
template <typename F>
std::pair<std::string, std::string> qf_config_error(F f) {
    try {
        f();
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        // of_sexp_message wants a callable that throws, so the caught error is thrown again inside
        // a lambda.
        return {plinth::test::of_sexp_message([&] { throw e; }), mach(e.sexp())};
    }
    // Reached when f returns normally; neither string matches an expected result, so a conversion
    // that wrongly succeeds still fails the test.
    return {"no exception", ""};
}

// Leaves the six optional fields absent, so a test can set one of them and know that it alone
// causes a difference in text or order.
C::Activ::t qf_config_activ() {
    return {.subscription_throttle = std::nullopt,
            .create_system_log = std::nullopt,
            .connect_timeout = std::nullopt,
            .failover_seconds = std::nullopt,
            .lev1 = std::nullopt,
            .lev2 = std::nullopt,
            .service_location = "loc",
            .user = "u",
            .pass = C::Password::t("s3cret")};
}

// One-letter strings keep dumps short: each takes a length byte and a letter, so the five required
// fields fill offsets 0 to 9 and the options start at 10.
C::Exegy::t qf_config_exegy() {
    return {.server_address = "a",
            .userid = "b",
            .password = C::Password::t("c"),
            .config_file = "d",
            .entitlement_codes_file = "e",
            .queue_size = std::nullopt,
            .which_instruments = std::nullopt,
            .subscription_mode = std::nullopt};
}

TEST(QfIntfConfig, ThrottlesAndMiddlewares) {
    namespace T = C::Activ::Subscription_throttle;
    // The dump is the constructor index 1, chunk_size 50 as the single byte 0x32, and chunk_delay
    // 2.0 as an eight-byte double, lowest byte first, which puts 0x40 last.
    const T::t throttle = T::Throttle{{.chunk_size = 50, .chunk_delay = 2.0}};
    EXPECT_EQ(mach(T::sexp_of_t(throttle)), "(Throttle((chunk_size 50)(chunk_delay 2s)))");
    EXPECT_EQ(bin_test::dump<T::Bin_io>(throttle),
              (bin_test::Bytes{0x01, 0x32, 0, 0, 0, 0, 0, 0, 0, 0x40}));
    // Reading accepts a small first letter and fields in another order, while writing gives the
    // capitalised name and one fixed order.
    EXPECT_EQ(T::compare(T::t_of_sexp(of_string("(throttle ((chunk_delay 2s) (chunk_size 50)))")),
                         throttle),
              0);
    EXPECT_EQ(mach(T::sexp_of_t(T::No_throttle{})), "No_throttle");
    EXPECT_EQ(T::t_of_sexp(of_string("no_throttle")).index(), 0u);
    EXPECT_EQ(bin_test::dump<T::Bin_io>(T::t{T::No_throttle{}}), (bin_test::Bytes{0x00}));
    // Indexes 0 and 1 are taken, so 2 is the first one out of range. The position is 1 because the
    // index byte has already been consumed.
    EXPECT_EQ(bin_test::read_failure<T::Bin_io>({0x02}),
              "Sum_tag / qf_intf.Config.Activ.Subscription_throttle.t at 1");

    EXPECT_EQ(C::Mama::mw_of_sexp(of_string("wmw")), C::Mama::mw::Wmw);
    EXPECT_EQ(mach(C::Mama::sexp_of_mw(C::Mama::mw::Wmw)), "Wmw");
    EXPECT_EQ(bin_test::dump<C::Mama::Bin_io_mw>(C::Mama::mw::Wmw), (bin_test::Bytes{0x01}));
    EXPECT_EQ(bin_test::dump<C::Mama::Bin_io_mw>(C::Mama::mw::Lbm), (bin_test::Bytes{0x00}));
    EXPECT_LT(C::Mama::compare_mw(C::Mama::mw::Lbm, C::Mama::mw::Wmw), 0);

    const std::string t_loc = "qf_intf.Config.Activ.Subscription_throttle.t_of_sexp: ";
    const std::string mw_loc = "qf_intf.Config.Mama.mw_of_sexp: ";
    // Throttle must be a list of the name and exactly one record, so the bare atom, the list
    // without an argument and the list with two are refused. No_throttle is the reverse: it must
    // be a bare atom, and parentheses around it are an error.
    const std::vector<std::pair<std::string, std::string>> throttle_rows = {
        {"Slow", t_loc + "unexpected sum tag"},
        {"(No_throttle)", t_loc + "sum tag does not take arguments"},
        {"Throttle", t_loc + "sum tag must be a structured value"},
        {"(Throttle)", t_loc + "sum tag \"Throttle\" has incorrect number of arguments"},
        {"(Throttle ((chunk_size 1) (chunk_delay 1s)) x)",
         t_loc + "sum tag \"Throttle\" has incorrect number of arguments"},
        {"()", t_loc + "the empty list is an invalid sum"},
        {"((Throttle))", t_loc + "a nested list is an invalid sum"},
    };
    for (const auto& [text, message] : throttle_rows) {
        EXPECT_EQ(plinth::test::of_sexp_message([&] { T::t_of_sexp(of_string(text)); }), message)
            << text;
    }
    EXPECT_EQ(plinth::test::of_sexp_message([&] { C::Mama::mw_of_sexp(of_string("(Lbm)")); }),
              mw_loc + "sum tag does not take arguments");
    EXPECT_EQ(plinth::test::of_sexp_message([&] { C::Mama::mw_of_sexp(of_string("Tcp")); }),
              mw_loc + "unexpected sum tag");
}

TEST(QfIntfConfig, ExegyAndSubscriptionModes) {
    C::Exegy::t e = qf_config_exegy();
    EXPECT_EQ(mach(C::Exegy::sexp_of_t(e)),
              "((server_address a)(userid b)(password c)(config_file d)"
              "(entitlement_codes_file e))");
    // After the five strings comes one zero byte for each of the three absent options. The text
    // form drops absent options, but binary fields are found by position and need the byte.
    const bin_test::Bytes five = {1, 'a', 1, 'b', 1, 'c', 1, 'd', 1, 'e', 0, 0, 0};
    EXPECT_EQ(bin_test::dump<C::Exegy::Bin_io>(e), five);
    e.subscription_mode = C::Exegy::Subscription_mode::t::Whole_exchange;
    bin_test::Bytes whole = bin_test::dump<C::Exegy::Bin_io>(e);
    // The tail is two absent options, a 1 for the present subscription_mode and its four-byte tag.
    // The whole dump is 17 bytes, with the tag at offsets 13 to 16.
    EXPECT_EQ(bin_test::Bytes(whole.end() - 7, whole.end()),
              (bin_test::Bytes{0, 0, 1, 0x17, 0x3b, 0xa1, 0x94}));
    EXPECT_EQ(bin_test::dump<C::Exegy::Subscription_mode::Bin_io>(
                  C::Exegy::Subscription_mode::t::Single_instrument),
              (bin_test::Bytes{0x3d, 0x8d, 0x03, 0xed}));
    EXPECT_EQ(C::Exegy::compare(bin_test::load<C::Exegy::Bin_io>(whole), e), 0);
    // Offset 17 - 4 = 13 is the lowest byte of the tag. Changing 0x17 to 0x19 gives 0x94a13b19,
    // which is neither variant. The error position is where the tag begins, not the end of it as
    // for a sum tag.
    whole[whole.size() - 4] = 0x19;
    EXPECT_EQ(bin_test::read_failure<C::Exegy::Bin_io>(whole),
              "Variant / qf_intf.Config.Exegy.t at 13");

    // A selection and a queue size, through both forms.
    e.which_instruments = tolvar::Which_instruments::of_string("(or (Ric IBM.N) (Kind Future))");
    e.queue_size = 100;
    const std::string text = mach(C::Exegy::sexp_of_t(e));
    EXPECT_EQ(text,
              "((server_address a)(userid b)(password c)(config_file d)(entitlement_codes_file e)"
              "(queue_size 100)(which_instruments(or(Ric IBM.N)(Kind Future)))"
              "(subscription_mode Whole_exchange))");
    EXPECT_EQ(C::Exegy::compare(C::Exegy::t_of_sexp(of_string(text)), e), 0);
    EXPECT_EQ(
        C::Exegy::compare(bin_test::load<C::Exegy::Bin_io>(bin_test::dump<C::Exegy::Bin_io>(e)), e),
        0);

    const std::string loc = "qf_intf.Config.Exegy.t_of_sexp: ";
    const std::string required =
        "(server_address a)(userid b)(password c)(config_file d)(entitlement_codes_file e)";
    // Polymorphic variants are stricter than the sums above: case matters, so single_instrument
    // matches nothing. An unknown name in a list is reported as unmatched, whereas a known one is
    // told that it takes no arguments. The location named is the record, not the variant type.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"(subscription_mode single_instrument)", loc + "no matching variant found"},
        {"(subscription_mode (Whole_exchange))",
         loc + "polymorphic variant does not take arguments"},
        {"(subscription_mode ())", loc + "the empty list is an invalid polymorphic variant"},
        {"(subscription_mode ((Whole_exchange)))",
         loc + "a nested list is an invalid polymorphic variant"},
        {"(subscription_mode (Other))", loc + "no matching variant found"},
    };
    for (const auto& [pair, message] : rows) {
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { C::Exegy::t_of_sexp(of_string("(" + required + pair + ")")); }),
                  message)
            << pair;
    }
    // A present option sorts before an absent one: e has its options set, the fresh record has
    // none, and e is the smaller.
    EXPECT_LT(C::Exegy::compare(e, qf_config_exegy()), 0);
    C::Exegy::t single = e;
    single.subscription_mode = C::Exegy::Subscription_mode::t::Single_instrument;
    // Whole_exchange sorts first although its name comes later in the alphabet. That agrees with
    // the order of the hashed tags, 0x94a13b17 below 0xed038d3d.
    EXPECT_LT(C::Exegy::compare(e, single), 0);
    EXPECT_EQ(C::Exegy::Fields::field_names(),
              (std::vector<std::string>{"server_address", "userid", "password", "config_file",
                                        "entitlement_codes_file", "queue_size", "which_instruments",
                                        "subscription_mode"}));
}

TEST(QfIntfConfig, RecordsReadAndOrder) {
    const C::Activ::t a = qf_config_activ();
    EXPECT_EQ(mach(C::Activ::sexp_of_t(a)), "((service_location loc)(user u)(pass s3cret))");
    const bin_test::Bytes bytes = bin_test::dump<C::Activ::Bin_io>(a);
    // The six optional fields lead the record, so six zero bytes precede the first required
    // string.
    EXPECT_EQ(bin_test::Bytes(bytes.begin(), bytes.begin() + 6), bin_test::Bytes(6, 0));
    EXPECT_EQ(C::Activ::compare(bin_test::load<C::Activ::Bin_io>(bytes), a), 0);
    EXPECT_EQ(
        C::Activ::compare(
            C::Activ::t_of_sexp(of_string("((pass s3cret) (user u) (service_location loc))")), a),
        0);
    C::Activ::t timed = a;
    timed.connect_timeout = 30;
    EXPECT_EQ(mach(C::Activ::sexp_of_t(timed)),
              "((connect_timeout 30)(service_location loc)(user u)(pass s3cret))");
    EXPECT_LT(C::Activ::compare(timed, a), 0);
    C::Activ::t throttled = a;
    throttled.subscription_throttle = C::Activ::Subscription_throttle::No_throttle{};
    C::Activ::t throttled2 = a;
    // With both numbers zero, the order can come only from the constructors: No_throttle has index
    // 0 and Throttle has index 1.
    throttled2.subscription_throttle =
        C::Activ::Subscription_throttle::Throttle{{.chunk_size = 0, .chunk_delay = 0.0}};
    EXPECT_LT(C::Activ::compare(throttled, throttled2), 0);

    const std::string activ_loc = "qf_intf.Config.Activ.t_of_sexp: ";
    const std::string dart_loc = "qf_intf.Config.Dart.t_of_sexp: ";
    // Missing required fields are reported together, in declared order, and absent options are not
    // listed. An option that is named must hold a value: () does not mean absent, so it reaches
    // the int reader, whose error names no record.
    const std::vector<std::pair<std::string, std::string>> activ_rows = {
        {"((service_location l) (user u))",
         activ_loc + "the following record elements were undefined: pass"},
        {"((user u))",
         activ_loc + "the following record elements were undefined: service_location pass"},
        {"((connect_timeout ()) (service_location l) (user u) (pass p))",
         "int_of_sexp: atom needed"},
        {"((lev3 1) (service_location l) (user u) (pass p))", activ_loc + "extra fields: lev3"},
    };
    for (const auto& [text, message] : activ_rows) {
        EXPECT_EQ(plinth::test::of_sexp_message([&] { C::Activ::t_of_sexp(of_string(text)); }),
                  message)
            << text;
    }

    // servers is required, so an empty list has to be written out; leaving the field out fails
    // below. The ports are read as plain integers, and -3 is accepted even though it is under
    // port_low.
    const C::Dart::t d =
        C::Dart::t_of_sexp(of_string("((userid x) (servers ()) (port_low 9) (port_high -3))"));
    EXPECT_TRUE(d.servers.empty());
    EXPECT_EQ(mach(C::Dart::sexp_of_t(d)), "((userid x)(servers())(port_low 9)(port_high -3))");
    EXPECT_EQ(
        C::Dart::compare(bin_test::load<C::Dart::Bin_io>(bin_test::dump<C::Dart::Bin_io>(d)), d),
        0);
    EXPECT_EQ(plinth::test::of_sexp_message([&] {
                  C::Dart::t_of_sexp(of_string("((userid x) (port_low 9) (port_high 3))"));
              }),
              dart_loc + "the following record elements were undefined: servers");
    C::Dart::t d1 = d;
    // A list that is a prefix of another sorts before it: the empty list, then s1, then s1 with
    // s2.
    d1.servers = {"s1"};
    C::Dart::t d2 = d;
    d2.servers = {"s1", "s2"};
    EXPECT_LT(C::Dart::compare(d1, d2), 0);
    EXPECT_LT(C::Dart::compare(d, d1), 0);

    const C::Mama::t m{.propfile = "p",
                       .altuserid = "alt",
                       .effective_ip_address = "10.0.0.1",
                       .middleware = C::Mama::mw::Wmw,
                       .dict_feed = "f",
                       .dict_source = "s"};
    EXPECT_EQ(mach(C::Mama::sexp_of_t(m)),
              "((propfile p)(altuserid alt)(effective_ip_address 10.0.0.1)(middleware Wmw)"
              "(dict_feed f)(dict_source s))");
    EXPECT_EQ(
        C::Mama::compare(bin_test::load<C::Mama::Bin_io>(bin_test::dump<C::Mama::Bin_io>(m)), m),
        0);
    const C::Ouch_pricing::t o{.host = "h", .port = 7, .ifname = "eth0", .debug = true};
    EXPECT_EQ(mach(C::Ouch_pricing::sexp_of_t(o)), "((host h)(port 7)(ifname eth0)(debug true))");
    EXPECT_EQ(bin_test::dump<C::Ouch_pricing::Bin_io>(o),
              (bin_test::Bytes{1, 'h', 7, 4, 'e', 't', 'h', '0', 1}));
    const C::Reuters::t r{.sink = "k", .port = 300, .user = "u"};
    EXPECT_EQ(mach(C::Reuters::sexp_of_t(r)), "((sink k)(port 300)(user u))");
    // Port 7 above fits in one byte, but 300 does not: the marker 0xfe announces two bytes, lowest
    // first, and 0x2c + 0x01 * 256 = 44 + 256 = 300.
    EXPECT_EQ(bin_test::dump<C::Reuters::Bin_io>(r),
              (bin_test::Bytes{1, 'k', 0xfe, 0x2c, 0x01, 1, 'u'}));

    EXPECT_TRUE(C::mama_user(std::nullopt).empty());
    // mama_user picks altuserid and dart_user picks userid, each as a list of one, or an empty
    // list when there is no configuration.
    EXPECT_EQ(C::mama_user(m), std::vector<std::string>{"alt"});
    EXPECT_TRUE(C::dart_user(std::nullopt).empty());
    EXPECT_EQ(C::dart_user(d), std::vector<std::string>{"x"});
}

// to_string and pp hide the value, while the S-expression and binary converters write it in full,
// since a configuration read back needs the real password. Output of sexp_of_t is therefore not a
// display form.
TEST(QfIntfConfig, PasswordsShowOnlyInFileAndBinaryForms) {
    const C::Password::t p("s3cret");
    EXPECT_EQ(C::Password::to_string(p), "<redacted>");
    std::ostringstream out;
    C::Password::pp(out, p);
    EXPECT_EQ(out.str(), "<redacted>");
    const std::vector<std::string> printers = plinth::Pretty_printer::all();
    EXPECT_NE(std::find(printers.begin(), printers.end(), "Tolvar.Qf_intf.Config.Password.pp"),
              printers.end());
    EXPECT_EQ(mach(C::Password::sexp_of_t(p)), "s3cret");
    EXPECT_EQ(bin_test::dump<C::Password::Bin_io>(p),
              (bin_test::Bytes{6, 's', '3', 'c', 'r', 'e', 't'}));
    EXPECT_EQ(bin_test::load<C::Password::Bin_io>({6, 's', '3', 'c', 'r', 'e', 't'}).reveal(),
              "s3cret");

    // Conversion errors carry the input with every password replaced, wherever the failure is.
    struct row {
        std::string text;
        std::string message;
        std::string carried;
    };
    const std::string loc = "qf_intf.Config.Activ.t_of_sexp: ";
    // The carried part depends on where conversion stops. Missing or duplicate fields carry the
    // whole record, with each password replaced. A password that is itself a list is replaced as
    // one unit, and a malformed pass entry loses each element after its name. The failing lev1
    // value holds no password, so its x is carried unchanged.
    const std::vector<row> rows = {
        {"((user u) (pass s3cret))",
         loc + "the following record elements were undefined: service_location",
         "((user u)(pass <redacted>))"},
        {"((pass s3cret) (pass other) (user u) (service_location l))",
         loc + "duplicate fields: pass",
         "((pass <redacted>)(pass <redacted>)(user u)(service_location l))"},
        {"((pass (s3cret x)) (user u) (service_location l))", "string_of_sexp: atom needed",
         "<redacted>"},
        {"((pass s3cret x) (user u) (service_location l))",
         loc + "record conversion: only pairs expected, their first element must be an atom",
         "(pass <redacted> <redacted>)"},
        {"((lev1 x) (user u) (service_location l) (pass s3cret))",
         "int_of_sexp: (Failure int_of_string)", "x"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        const auto [message, carried] =
            qf_config_error([&] { C::Activ::t_of_sexp(of_string(r.text)); });
        EXPECT_EQ(message, r.message);
        EXPECT_EQ(carried, r.carried);
    }
    // Exegy names its field password where Activ has pass, so redaction has to cover both names.
    const auto [message, carried] =
        qf_config_error([] { C::Exegy::t_of_sexp(of_string("((userid b) (password s3cret))")); });
    EXPECT_EQ(carried, "((userid b)(password <redacted>))");
}

TEST(QfIntfConfig, RedactionAsksOncePerNode) {
    // A record of many passwords: each node of the carried input is looked up once, not
    // compared with every password.
    constexpr int n = 2000;
    std::string text = "((user u) (service_location l)";
    std::string expected = "((user u)(service_location l)";
    for (int i = 0; i < n; ++i) {
        text += " (pass p" + std::to_string(i) + ")";
        expected += "(pass <redacted>)";
    }
    text += ")";
    expected += ")";
    // The counter is a running total that earlier conversions may have raised, so only the
    // difference around this one call counts.
    const int64_t before = C::Password::detail::password_tests();
    const auto [message, carried] = qf_config_error([&] { C::Activ::t_of_sexp(of_string(text)); });
    const int64_t tests = C::Password::detail::password_tests() - before;
    // Only the start is compared, because with this many duplicates the message goes on after the
    // first pass.
    EXPECT_TRUE(message.starts_with("qf_intf.Config.Activ.t_of_sexp: duplicate fields: pass "));
    EXPECT_EQ(carried, expected);
    // The input has 3n + 7 nodes.
    EXPECT_LE(tests, 3 * n + 7);
}

}  // namespace
