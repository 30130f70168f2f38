/*
 * Tests the conformance checker itself by feeding it examples that match or break and comparing
 * what its two checks raise. The integer description takes its examples and its equality from
 * static fields, which outcomes sets before it builds and runs the checks. Because those fields
 * are shared, calls to outcomes must not overlap.
 */
#include "base/plinth/lib/utility/stable_unit_test.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/conv.hpp"

namespace {

using namespace plinth;
using Stable_unit_test::example;

// Integers whose examples and equality each case chooses.
struct ints {
    using t = int64_t;
    using Bin_io = wirepack::Binable::S<int64_t>;
    static inline std::vector<example<t>> cases;
    // When false, equal rejects every pair, which produces a read-back mismatch even from correct
    // text and bytes. The message then shows the same number twice, as in Expected 5, But_got 5.
    static inline bool accept = true;
    static bool equal(const t& a, const t& b) { return accept && a == b; }
    static std::vector<example<t>> examples() { return cases; }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::int_of_sexp(s); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return parenlib::Conv::sexp_of_int(x); }
};
using Checks = Stable_unit_test::Make<ints>;
// A description whose examples carry no bytes is no checker argument.
struct text_only {
    struct example {
        int64_t value;
        std::string sexp;
    };
    using t = int64_t;
    using Bin_io = wirepack::Binable::S<int64_t>;
    static bool equal(const t& a, const t& b) { return a == b; }
    static std::vector<example> examples() { return {}; }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::int_of_sexp(s); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return parenlib::Conv::sexp_of_int(x); }
};
static_assert(Stable_unit_test_intf::Arg<ints> && !Stable_unit_test_intf::Arg<text_only>);

// What each check raises, in the checks' order.
std::vector<std::string> outcomes(std::vector<example<int64_t>> cases, bool accept = true) {
    // Both fields are set on each call, so no case inherits the settings of the one before it.
    ints::cases = std::move(cases);
    ints::accept = accept;
    std::vector<std::string> out;
    for (const Stable_unit_test::check& c : Checks::tests()) {
        out.push_back(c.label + ": " + test::raised([&] { c.run(); }));
    }
    return out;
}

TEST(Stable_unit_test, checks_and_their_messages) {
    struct row {
        const char* what;
        std::vector<example<int64_t>> cases;
        bool accept;
        std::vector<std::string> outcomes;
    };
    // Text is compared as a parsed S-expression, so a comment and quotes around 5 make no
    // difference. Where a message quotes bytes, it escapes them in decimal: FE 2C 01 appears as
    // \254,\001, the 2C being a comma. The short FE 2C is printed bare. In the last row example 1
    // passes, 2 fails in both checks, and 3 leaves no trace although it is wrong too.
    const std::vector<row> rows = {
        {"no examples", {}, true, {"sexp: no exception", "bin_io: no exception"}},
        {"exact forms",
         {{0, "0", std::string(1, '\0')}, {300, "300", "\xfe\x2c\x01"}},
         true,
         {"sexp: no exception", "bin_io: no exception"}},
        {"text spelled otherwise",
         {{5, " ; five\n \"5\"", "\x05"}},
         true,
         {"sexp: no exception", "bin_io: no exception"}},
        {"wrong text and bytes",
         {{5, "6", "\x06"}},
         true,
         {"sexp: (\"sexp serialization mismatch\"((Expected 6)(But_got 5)))",
          "bin_io: (\"bin_io serialization mismatch\"(5(Expected\"\\006\")(But_got\"\\005\")))"}},
        {"bytes too long",
         {{5, "5", std::string("\x05\x00", 2)}},
         true,
         {"sexp: no exception", "bin_io: (\"bin_io serialization "
                                "mismatch\"(5(Expected\"\\005\\000\")(But_got\"\\005\")))"}},
        {"bytes too short",
         {{300, "300", "\xfe\x2c"}},
         true,
         {"sexp: no exception", "bin_io: (\"bin_io serialization "
                                "mismatch\"(300(Expected \xfe"
                                ",)(But_got\"\\254,\\001\")))"}},
        {"read back unequal",
         {{5, "5", "\x05"}},
         false,
         {"sexp: (\"sexp deserialization mismatch\"((Expected 5)(But_got 5)))",
          "bin_io: (\"bin_io deserialization mismatch\"((Expected 5)(But_got 5)))"}},
        {"the first failure ends the check",
         {{1, "1", "\x01"}, {2, "x", "\x09"}, {3, "y", "\x08"}},
         true,
         {"sexp: (\"sexp serialization mismatch\"((Expected x)(But_got 2)))",
          "bin_io: (\"bin_io serialization mismatch\"(2(Expected\"\\t\")(But_got\"\\002\")))"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(outcomes(r.cases, r.accept), r.outcomes);
    }
}

TEST(Stable_unit_test, an_unparsable_text_ends_the_check) {
    const auto out = outcomes({{5, "(5", "\x05"}});
    // Whatever exception the parse raises will do, as its text is not pinned. The binary check
    // still passes, because the unreadable text plays no part in it.
    EXPECT_NE(out[0], "sexp: no exception");
    EXPECT_EQ(out[1], "bin_io: no exception");
}

}  // namespace
