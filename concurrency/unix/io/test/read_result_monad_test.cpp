/*
 * Checks the operations on a read result, which holds either a value or the end of the input,
 * using plain values with no reader or scheduler. Bind, map, join, ignore and all each have to
 * pass an end through unchanged, so the cases pair a value with an end. The list operations share
 * one table, in which all and all_ignore must agree on whether the list ends.
 */
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/unix/io/reader.hpp"

namespace nimbic {
namespace {

namespace Read_result = Reader::Read_result;
using R = Read_result::t<int64_t>;
using Read_result::Eof;
using Read_result::Ok;

R ok(int64_t v) {
    return Ok<int64_t>{v};
}

TEST(Read_result_monad, OperatorsAndInfixBindAndMap) {
    // An odd number becomes an end, so bind is also seen turning a value into an end: 8 gives 4,
    // and 3 gives Eof.
    auto half = [](int64_t v) { return v % 2 == 0 ? ok(v / 2) : R{Eof{}}; };
    EXPECT_EQ(ok(8) >>= half, ok(4));
    EXPECT_EQ(ok(3) >>= half, R{Eof{}});
    EXPECT_EQ(R{Eof{}} >>= half, R{Eof{}});
    EXPECT_EQ(
        ok(2) | [](int64_t v) { return std::to_string(v); },
        (Read_result::t<std::string>{Ok<std::string>{"2"}}));
    using namespace Read_result::Monad_infix;
    EXPECT_EQ((ok(4) >>= half) | [](int64_t v) { return v + 1; }, ok(3));
}

TEST(Read_result_monad, JoinIgnoreAndLists) {
    using RR = Read_result::t<R>;
    EXPECT_EQ(Read_result::join(RR{Ok<R>{ok(5)}}), ok(5));
    // The end may sit at either level, inside an Ok or in place of it, and both collapse to the
    // same end.
    EXPECT_EQ(Read_result::join(RR{Ok<R>{R{Eof{}}}}), R{Eof{}});
    EXPECT_EQ(Read_result::join(RR{Eof{}}), R{Eof{}});
    EXPECT_EQ(Read_result::ignore(ok(5)), Read_result::t<plinth::unit>{Ok<plinth::unit>{}});
    EXPECT_EQ(Read_result::ignore(R{Eof{}}), Read_result::t<plinth::unit>{Eof{}});

    struct row {
        const char* what;
        std::vector<R> rs;
        Read_result::t<std::vector<int64_t>> all;
    };
    const row rows[] = {
        {"none", {}, Ok<std::vector<int64_t>>{{}}},
        {"every value", {ok(1), ok(2), ok(3)}, Ok<std::vector<int64_t>>{{1, 2, 3}}},
        {"an end", {ok(1), R{Eof{}}, ok(3)}, Eof{}},
    };
    for (const row& x : rows) {
        SCOPED_TRACE(x.what);
        EXPECT_EQ(Read_result::all(x.rs), x.all);
        std::vector<Read_result::t<plinth::unit>> units;
        for (const R& r : x.rs) {
            units.push_back(Read_result::ignore(r));
        }
        // The units carry no values, so only the presence of an end is compared.
        EXPECT_EQ(std::holds_alternative<Eof>(Read_result::all_ignore(units)),
                  std::holds_alternative<Eof>(x.all));
    }
}

}  // namespace
}  // namespace nimbic
