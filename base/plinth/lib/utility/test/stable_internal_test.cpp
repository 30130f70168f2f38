/*
 * Tests the frozen S-expression type and the optional-field helpers: their bytes, their ordering
 * and the S-expression reader's failures on bad tags. Literal cases come first. Then two
 * descriptions carry similar values through Stable_unit_test::Make, whose checks must raise
 * nothing.
 */
#include "base/plinth/lib/utility/stable_internal.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/after_tag_test_util.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/utility/stable_unit_test.hpp"

namespace {

using namespace plinth;
namespace Sexp = Stable_internal::Sexp;
using bin_test::Bytes;

Sexp::t atom(const char* s) {
    return Sexp::atom(s);
}

TEST(Stable_internal, sexp_binary_form) {
    EXPECT_EQ(bin_test::dump<Sexp::Bin_io>(atom("")), (Bytes{0x00, 0x00}));
    EXPECT_EQ(bin_test::dump<Sexp::Bin_io>(Sexp::list({})), (Bytes{0x01, 0x00}));
    const Sexp::t one = Sexp::list({atom("a")});
    // Reads as tag 0x01 for a list, one item, tag 0x00 for an atom, length 1, then 'a' (0x61).
    EXPECT_EQ(bin_test::dump<Sexp::Bin_io>(one), (Bytes{0x01, 0x01, 0x00, 0x01, 0x61}));
    EXPECT_EQ(bin_test::load<Sexp::Bin_io>({0x01, 0x01, 0x00, 0x01, 0x61}), one);
    try {
        // 0x02 is neither the atom tag nor the list tag. The reported position, 1, lies just past
        // the tag byte.
        bin_test::load<Sexp::Bin_io>({0x02});
        ADD_FAILURE() << "no exception";
    } catch (const wirepack::Common::Read_error& e) {
        EXPECT_EQ(wirepack::Common::Read_error_code::to_string(e.code()),
                  "Sum_tag / stable_internal.ml.Sexp.t");
        EXPECT_EQ(e.position(), 1);
    }
    EXPECT_EQ(bin_test::after_tag_failure<Sexp::Bin_io>(),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / stable_internal.ml.Sexp.t\")");
}

TEST(Stable_internal, sexp_order) {
    // An atom sorts before a list whatever its text. Below, a list that is a prefix of another
    // sorts first, and atoms compare by characters, not by length: "ab" comes before "b".
    EXPECT_EQ(Sexp::compare(atom("b"), Sexp::list({})), -1);
    EXPECT_EQ(Sexp::compare(Sexp::list({atom("a")}), Sexp::list({atom("a"), atom("b")})), -1);
    EXPECT_EQ(Sexp::compare(atom("ab"), atom("b")), -1);
    EXPECT_EQ(Sexp::compare(atom("b"), atom("ab")), 1);
    const Sexp::t x = Sexp::list({atom("a")});
    EXPECT_EQ(Sexp::compare(x, x), 0);
}

TEST(Stable_internal, optional_fields) {
    auto cmp = [](int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; };
    using O = Stable_internal::sexp_option<int64_t>;
    // An absent value sorts after a present one, the reverse of how std::optional orders
    // std::nullopt.
    EXPECT_EQ(Stable_internal::compare_sexp_option(cmp, O{}, O{0}), 1);
    EXPECT_EQ(Stable_internal::compare_sexp_option(cmp, O{0}, O{}), -1);
    EXPECT_EQ(Stable_internal::compare_sexp_option(cmp, O{}, O{}), 0);
    EXPECT_EQ(Stable_internal::compare_sexp_option(cmp, O{1}, O{2}), -1);
    using Bin = Stable_internal::bin_sexp_option<int64_t>;
    // 0x01 marks a present value. 300 is too large for the one-byte form, so 0xFE introduces two
    // bytes, low one first: 0x2C + 0x01 * 256 = 300.
    EXPECT_EQ(bin_test::dump<Bin>(O{300}), (Bytes{0x01, 0xFE, 0x2C, 0x01}));
    EXPECT_EQ(bin_test::dump<Bin>(O{}), (Bytes{0x00}));
    EXPECT_EQ(bin_test::load<Bin>({0x01, 0xFE, 0x2C, 0x01}), O{300});
}

// The frozen examples above, through the conformance checker.
struct sexp_examples {
    using t = Sexp::t;
    using Bin_io = Sexp::Bin_io;
    static bool equal(const t& a, const t& b) { return Sexp::compare(a, b) == 0; }
    // Explicit lengths keep the zero bytes, which would otherwise end the string early. The last
    // literal is split before "a" because \x01a would be taken as a single escape.
    static std::vector<Stable_unit_test::example<t>> examples() {
        return {{atom(""), "\"\"", std::string("\x00\x00", 2)},
                {Sexp::list({}), "()", std::string("\x01\x00", 2)},
                {Sexp::list({atom("a")}), "(a)",
                 std::string("\x01\x01\x00\x01"
                             "a",
                             5)}};
    }
    static t t_of_sexp(const t& s) { return s; }
    static t sexp_of_t(const t& s) { return s; }
};
struct sexp_option_examples {
    using t = Stable_internal::sexp_option<int64_t>;
    using Bin_io = Stable_internal::bin_sexp_option<int64_t>;
    static bool equal(const t& a, const t& b) { return a == b; }
    static std::vector<Stable_unit_test::example<t>> examples() {
        // The present form holds no zero byte and can be a plain literal; the absent form is one
        // zero byte and needs the counted constructor.
        return {{300, "(300)", "\x01\xfe\x2c\x01"}, {std::nullopt, "()", std::string(1, '\0')}};
    }
    static t t_of_sexp(const Sexp::t& s) {
        return Stable_internal::option_of_sexp(Stable_internal::int_of_sexp, s);
    }
    static Sexp::t sexp_of_t(const t& x) {
        return Stable_internal::sexp_of_option(Stable_internal::sexp_of_int, x);
    }
};

TEST(Stable_internal, frozen_examples_pass_the_checker) {
    for (const auto& c : Stable_unit_test::Make<sexp_examples>::tests()) {
        EXPECT_EQ(test::raised([&] { c.run(); }), "no exception") << c.label;
    }
    for (const auto& c : Stable_unit_test::Make<sexp_option_examples>::tests()) {
        EXPECT_EQ(test::raised([&] { c.run(); }), "no exception") << c.label;
    }
}

}  // namespace
