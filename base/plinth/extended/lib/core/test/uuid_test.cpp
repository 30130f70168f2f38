/*
 * Follows identifiers from creation to storage. Freshly made ones are checked for shape and for
 * repeats, within one thread and across two, and hand-written ones for what the reader accepts and
 * refuses. The S-expression, order, hash, container and binary forms are then held against those
 * of the plain string. Two case structs at the end pass the module's names to shared typed suites,
 * which supply the tests themselves.
 */
#include "base/plinth/extended/lib/core/uuid.hpp"

#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/test/comparison_group_test.hpp"
#include "base/plinth/lib/containers/test/keyed_group_test.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended {
namespace {

// Stricter than `Uuid::of_string`: besides the dashes it wants lower-case hexadecimal, and the
// digit 3 at index 14, the start of the third group. The size is tested first, so u[14] is read
// only from a text of 36 characters.
bool uuid_has_shape(const std::string& u) {
    if (u.size() != 36 || u[14] != '3') {
        return false;
    }
    for (size_t i = 0; i < u.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = u[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        // A dash position must hold a dash and any other position a hex digit, so a misplaced dash
        // fails just as a missing one does.
        if (dash ? c != '-' : !hex) {
            return false;
        }
    }
    return true;
}

// The set drops duplicates, so it reaches 100000 elements only if all the identifiers differ.
// ASSERT ends the test at the first malformed one instead of reporting the same failure for each
// turn of the loop.
TEST(Uuid, CreatedIdentifiersHaveTheShapeAndDiffer) {
    constexpr int count = 100000;
    std::unordered_set<std::string> seen;
    for (int i = 0; i < count; ++i) {
        const Uuid::t u = Uuid::create();
        ASSERT_TRUE(uuid_has_shape(u)) << u;
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(count));
}

// Each thread fills a vector of its own, and both are joined before the vectors are read, so the
// test adds no shared data beyond what `Uuid::create` uses. The merged set has 200000 elements
// only when nothing repeats within a thread or between the two.
TEST(UuidThreads, TwoThreadsNeverMakeTheSameIdentifier) {
    constexpr int per_thread = 100000;
    std::vector<Uuid::t> a, b;
    auto make = [](std::vector<Uuid::t>& out) {
        for (int i = 0; i < per_thread; ++i) {
            out.push_back(Uuid::create());
        }
    };
    // std::thread copies its arguments and passes the copies as rvalues, which cannot bind to
    // `make`'s non-const reference; std::ref makes it fill `a` itself.
    std::thread ta(make, std::ref(a));
    std::thread tb(make, std::ref(b));
    ta.join();
    tb.join();
    std::unordered_set<std::string> seen(a.begin(), a.end());
    seen.insert(b.begin(), b.end());
    EXPECT_EQ(seen.size(), static_cast<size_t>(2 * per_thread));
}

TEST(Uuid, OfStringChecksOnlyTheGroupLengths) {
    const Uuid::t made = Uuid::create();
    EXPECT_EQ(Uuid::of_string(made), made);
    for (const std::string ok :
         {"ABCDEF01-2345-6789-ABCD-EF0123456789", "zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz"}) {
        EXPECT_EQ(Uuid::of_string(ok), ok);
    }
    // Total length is not enough to refuse these: the text with groups of 7 and 5 and the one
    // without dashes both have 36 characters, like a valid one.
    for (const std::string bad : {
             "",
             "abcdef01-2345-6789-abcdef0123456789",    // four groups
             "abcdef01-2345-6789-abcd-ef01-23456789",  // six groups
             "abcdef01-2345-6789-abcd-ef0123456789-",  // an empty sixth group
             "abcdef0-12345-6789-abcd-ef0123456789",   // lengths 7 and 5
             "abcdef01-2345-6789-abcd-ef012345678",    // last group too short
             "abcdef01-2345-6789-abcd-ef01234567890",  // last group too long
             "abcdef0123456789abcdef0123456789abcd",   // no dashes
         }) {
        // The whole message is compared, so it must repeat the refused text in front of the fixed
        // words.
        EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([&] { Uuid::of_string(bad); }),
                  bad + ": not a valid UUID");
    }
}

// Reading an atom skips the group check, so a text that `of_string` refuses comes back unchanged.
// A list has no text to take and raises the conversion error.
TEST(Uuid, SexpFormIsTheUncheckedAtom) {
    EXPECT_EQ(Uuid::t_of_sexp(parenlib::Sexp::atom("not-a-uuid")), "not-a-uuid");
    const Uuid::t u = Uuid::create();
    EXPECT_EQ(Uuid::sexp_of_t(u), parenlib::Sexp::atom(u));
    EXPECT_THROW(Uuid::t_of_sexp(parenlib::Sexp::list({})), parenlib::Conv::Of_sexp_error);
}

TEST(Uuid, OrderHashKeysAndBinaryFormAreTheString) {
    const Uuid::t a = "0000000a-0000-3000-0000-000000000000";
    const Uuid::t b = "0000000b-0000-3000-0000-000000000000";
    EXPECT_EQ(Uuid::compare(a, b), -1);
    EXPECT_EQ(Uuid::compare(b, a), 1);
    EXPECT_EQ(Uuid::compare(a, a), 0);
    // The byte 0xff counts as 255 and sorts above 'a', which is 97; read as a signed char it would
    // be -1 and sort below.
    EXPECT_EQ(Uuid::compare("\xff", "a"), 1);  // bytes unsigned
    EXPECT_EQ(Uuid::hash(a), plinth::String::hash(a));
    EXPECT_TRUE(Uuid::lt(a, b));
    EXPECT_EQ(Uuid::max(a, b), b);
    auto m = Uuid::Map::empty<int64_t>();
    // The larger key goes in first, so `keys` answering a before b shows the map's order and not
    // the order of insertion.
    m = plinth::Plinth_map::add(m, b, int64_t{2});
    m = plinth::Plinth_map::add(m, a, int64_t{1});
    EXPECT_EQ(plinth::Plinth_map::keys(m), (std::vector<Uuid::t>{a, b}));
    auto table = Uuid::Table::create<int64_t>();
    plinth::Plinth_hashtbl::set(table, a, int64_t{7});
    // The key looked up is a separate string with the same text, so the entry is found by content.
    EXPECT_EQ(plinth::Plinth_hashtbl::find(table, Uuid::of_string(a)), 7);
    // One byte holds the length 3 and the characters follow. "a-b" has the wrong groups for an
    // identifier and still loads, so the binary form does not check the shape.
    const bin_test::Bytes bytes{0x03, 'a', '-', 'b'};
    EXPECT_EQ(bin_test::dump<Uuid::Bin_io>(Uuid::t("a-b")), bytes);
    EXPECT_EQ(bin_test::load<Uuid::Bin_io>(bytes), "a-b");
}

// The groups at the module's own names, against the string's compare and hash.
struct Uuid_case {
    using t = Uuid::t;
    using Bundle = Uuid::Comparable;
    static constexpr const char* name = "Uuid";
    // Narrowing from int64_t keeps the sign as long as the results are small, like the -1, 0 and 1
    // tested above.
    static int compare(const t& a, const t& b) { return static_cast<int>(Uuid::compare(a, b)); }
    // Unsorted, with one text given twice so that two separate but equal values meet, and with a
    // byte that sorts last only when bytes are unsigned.
    static std::vector<t> samples() {
        return {"0000000b-0000-3000-0000-000000000000", "0000000a-0000-3000-0000-000000000000",
                "\xff", "0000000b-0000-3000-0000-000000000000"};
    }
    static auto names() { return PLINTH_GROUP_NAMES(Uuid); }
    static constexpr bool own_operators = true;
};
// The string's hashable group: a table of identifiers is a table of strings.
struct Uuid_keys {
    // `Uuid` is a namespace, which cannot serve as a member type or a template argument, so this
    // struct gathers its hashing names under a type.
    struct M {
        using Table = Uuid::Table;
        using Hash_set = Uuid::Hash_set;
        using Hash_queue = Uuid::Hash_queue;
        using Hash_heap = Uuid::Hash_heap;
        static const auto& hashable() { return Uuid::hashable(); }
        static int64_t hash(const Uuid::t& u) { return Uuid::hash(u); }
    };
    using description = plinth::String::description;
    static constexpr const char* name = "Uuid";
    static std::vector<Uuid::t> keys() {
        return {"0000000a-0000-3000-0000-000000000000", "0000000b-0000-3000-0000-000000000000",
                "\xff"};
    }
    // A list of one pair, the first element of `keys()` with 0. The key is spelled out again here,
    // so the two must change together.
    static constexpr const char* first_binding = "((0000000a-0000-3000-0000-000000000000 0))";
};

}  // namespace
}  // namespace plinth_extended

namespace plinth::test_support {
// The suites are named without qualification and so are instantiated inside their own namespace.
// The case structs, though in an unnamed namespace, are still reached through `plinth_extended`.
INSTANTIATE_TYPED_TEST_SUITE_P(Uuid, ComparisonGroup, ::plinth_extended::Uuid_case, Case_names);
INSTANTIATE_TYPED_TEST_SUITE_P(Uuid, KeyedGroup, ::plinth_extended::Uuid_keys, Keyed_case_names);
}  // namespace plinth::test_support
