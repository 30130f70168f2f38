/*
 * Checks how 64-bit integers, doubles and strings are narrowed to what system calls accept. The
 * tables pair an input with the result expected for a signed and an unsigned target, an empty
 * optional standing for a refusal. The raising forms are checked through the fields of the
 * Unix_error they throw.
 */
#include "base/plinth/lib/os/io/system_value.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/types.h>

namespace plinth::Plinth_unix {
namespace {

using namespace std::string_literals;

// Cut to 32 bits this would become 0, and two_32 + 10 would become 10, so such rows show that the
// range is tested before narrowing.
constexpr int64_t two_32 = int64_t{1} << 32;

TEST(SystemValueTest, IntegersCrossOnlyWhenTheSystemTypeHoldsThem) {
    struct row {
        int64_t v;
        std::optional<int> as_int;
        std::optional<unsigned> as_unsigned;
    };
    // Limits come with their neighbours: INT32_MAX fits both types, one more fits only unsigned,
    // and -1 fits only int.
    for (const row& r :
         std::initializer_list<row>{{0, 0, 0u},
                                    {-1, -1, std::nullopt},
                                    {INT32_MAX, INT32_MAX, unsigned{INT32_MAX}},
                                    {int64_t{INT32_MAX} + 1, std::nullopt, 1u << 31},
                                    {int64_t{INT32_MIN}, INT32_MIN, std::nullopt},
                                    {int64_t{INT32_MIN} - 1, std::nullopt, std::nullopt},
                                    {two_32 - 1, std::nullopt, UINT32_MAX},
                                    {two_32, std::nullopt, std::nullopt},
                                    {two_32 + 10, std::nullopt, std::nullopt},
                                    {(int64_t{1} << 62) - 1, std::nullopt, std::nullopt},
                                    {-(int64_t{1} << 62), std::nullopt, std::nullopt}}) {
        EXPECT_EQ(System_value::of_int<int>(r.v), r.as_int) << r.v;
        EXPECT_EQ(System_value::of_int<unsigned>(r.v), r.as_unsigned) << r.v;
    }
    // Cut to 32 bits these would be process 1 and user 0, both meaningful ids.
    EXPECT_EQ(System_value::of_int<pid_t>(two_32 + 1), std::nullopt);
    EXPECT_EQ(System_value::of_int<uid_t>(two_32), std::nullopt);
}

TEST(SystemValueTest, RefusedIntegersRaiseTheCallsError) {
    try {
        // The caller chooses the code of the refusal, and the argument is the full value in
        // decimal, 2^32 + 1.
        System_value::of_int_exn<pid_t>(two_32 + 1, "kill", ESRCH);
        FAIL() << "no error";
    } catch (const Unix_error& e) {
        EXPECT_EQ(e.error(), ESRCH);
        EXPECT_EQ(e.function(), "kill");
        EXPECT_EQ(e.argument(), "4294967297");
    }
    EXPECT_EQ(System_value::of_int_exn<uid_t>(65534, "setuid"), 65534u);
}

TEST(SystemValueTest, FloatsAreClassifiedBeforeAnyCast) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The first double past int64_t. Casting it would be undefined behaviour, so the range test
    // has to come first; -two_63 is exactly the minimum and passes.
    constexpr double two_63 = 9223372036854775808.0;
    struct row {
        double v;
        std::optional<int64_t> as_int64;
        std::optional<unsigned> as_unsigned;
    };
    // The fraction is dropped toward zero and the whole part decides: -0.5 gives 0 even for
    // unsigned, 4294967295.5 still fits it, and -2.75 gives -2, which does not.
    for (const row& r :
         std::initializer_list<row>{{0.0, 0, 0u},
                                    {-0.0, 0, 0u},
                                    {-0.5, 0, 0u},
                                    {2.75, 2, 2u},
                                    {-2.75, -2, std::nullopt},
                                    {4294967295.5, 4294967295, UINT32_MAX},
                                    {4294967296.0, 4294967296, std::nullopt},
                                    {two_63, std::nullopt, std::nullopt},
                                    {-two_63, std::numeric_limits<int64_t>::min(), std::nullopt},
                                    {1e19, std::nullopt, std::nullopt},
                                    {1e300, std::nullopt, std::nullopt},
                                    {inf, std::nullopt, std::nullopt},
                                    {-inf, std::nullopt, std::nullopt},
                                    {std::nan(""), std::nullopt, std::nullopt}}) {
        EXPECT_EQ(System_value::of_float<int64_t>(r.v), r.as_int64) << r.v;
        EXPECT_EQ(System_value::of_float<unsigned>(r.v), r.as_unsigned) << r.v;
    }
}

TEST(SystemValueTest, StringsHoldingANulAreRefusedWhole) {
    const std::string plain = "victim.txt";
    EXPECT_EQ(System_value::path(plain, "unlink"), plain.c_str());
    // The `s` suffix keeps the bytes after the NUL, where a plain literal would end. A system call
    // would read the first string as "victim", another file.
    for (const std::string& s : {"victim\0.txt"s, "\0"s, "x\0"s}) {
        try {
            System_value::path(s, "unlink");
            FAIL() << "no error";
        } catch (const Unix_error& e) {
            EXPECT_EQ(e.error(), ENOENT);
            EXPECT_EQ(e.function(), "unlink");
            // The whole string is reported, not just the part before the NUL.
            EXPECT_EQ(e.argument(), s);
        }
        try {
            System_value::c_string(s, "getenv");
            FAIL() << "no error";
        } catch (const Unix_error& e) {
            // The same strings give EINVAL here, where `path` gives ENOENT.
            EXPECT_EQ(e.error(), EINVAL);
        }
    }
}

}  // namespace
}  // namespace plinth::Plinth_unix
