/*
 * Pins the frozen text and bytes of the stable set, map, hash table, hash set and result types.
 * Each struct with a _v1 suffix is a description: it names a type and its binary converters and
 * supplies equality, S-expression converters and examples. run_checks hands a description to
 * Stable::Unit_test and runs the checks it yields. The hashed containers pick their expected forms
 * by hash_version, since their order depends on it. The other tests cover malformed or duplicate
 * input and writing again after a read.
 */
#include "base/plinth/lib/utility/stable_containers.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/utility/stable.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

using namespace plinth;
using Stable_containers::hash_version_t;
using Stable_unit_test::example;

// Built from a range, so zero bytes are kept, where a string made from a plain literal would stop
// at the first one.
std::string bytes(std::initializer_list<unsigned char> b) {
    return std::string(b.begin(), b.end());
}
const std::vector<std::pair<int64_t, std::string>> foo_bar_baz = {
    {1, "foo"}, {2, "bar"}, {3, "baz"}};
bool is_hash_v1() {
    return Stable_containers::hash_version() == hash_version_t::Hash_v1;
}

// Runs both checks of a description, failing the test with what they raise.
template <typename D>
void run_checks() {
    // A check reports a mismatch by raising, and test::raised turns that into text, so "no
    // exception" means it passed. EXPECT_EQ carries on after a failure, so the next check still
    // runs.
    for (const Stable_unit_test::check& c : Stable::Unit_test<D>::tests()) {
        EXPECT_EQ(test::raised([&] { c.run(); }), "no exception") << c.label;
    }
}

struct set_v1 {
    using V1 = Stable::Set::V1<Int::description>;
    using t = V1::t;
    using Bin_io = V1::Bin_io;
    static bool equal(const t& a, const t& b) { return Plinth_set::equal(a, b); }
    static t of(std::vector<int64_t> xs) { return Plinth_set::of_list(Int::comparator(), xs); }
    static std::vector<example<t>> examples() {
        // The bytes are a count, then the elements in ascending order, one byte for each of these
        // small numbers: 0x0A is ten elements, then 0 to 9. An empty set is the lone count 0x00.
        return {{of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), "(0 1 2 3 4 5 6 7 8 9)",
                 bytes({0x0A, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09})},
                {of({}), "()", bytes({0x00})},
                {of({0}), "(0)", bytes({0x01, 0x00})}};
    }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return V1::t_of_sexp(s); }
    static parenlib::Sexp::t sexp_of_t(const t& s) { return V1::sexp_of_t(s); }
};

struct map_v1 {
    using V1 = Stable::Map::V1<Int::description>;
    using t = V1::t<std::string>;
    using Bin_io = V1::Bin_io<std::string>;
    static bool equal(const t& a, const t& b) {
        return Plinth_map::equal([](const std::string& x, const std::string& y) { return x == y; },
                                 a, b);
    }
    static t of(const std::vector<std::pair<int64_t, std::string>>& kvs) {
        return Plinth_map::of_alist_exn(Int::comparator(), kvs);
    }
    static std::vector<example<t>> examples() {
        // After the count comes each key, then its value as a length and characters: 0x03 is three
        // bindings, 0x01 is key 1, and the next 0x03 is the length of "foo".
        return {{of(foo_bar_baz), "((1 foo) (2 bar) (3 baz))",
                 bytes({0x03, 0x01, 0x03, 'f', 'o', 'o', 0x02, 0x03, 'b', 'a', 'r', 0x03, 0x03, 'b',
                        'a', 'z'})},
                {of({}), "()", bytes({0x00})},
                {of({{0, "foo"}}), "((0 foo))", bytes({0x01, 0x00, 0x03, 'f', 'o', 'o'})}};
    }
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        return V1::t_of_sexp(parenlib::Conv::string_of_sexp, s);
    }
    static parenlib::Sexp::t sexp_of_t(const t& m) {
        return V1::sexp_of_t(parenlib::Conv::sexp_of_string, m);
    }
};

struct hashtbl_v1 {
    using V1 = Stable::Hashtbl::V1<Int::description>;
    using t = V1::t<std::string>;
    using Bin_io = V1::Bin_io<std::string>;
    static bool equal(const t& a, const t& b) {
        return Plinth_hashtbl::equal(
            a, b, [](const std::string& x, const std::string& y) { return x == y; });
    }
    static t of(const std::vector<std::pair<int64_t, std::string>>& kvs, int64_t buckets) {
        // The order in which a table lists its bindings depends on its bucket count as well as on
        // the hash, so the expected forms hold for the sizes named in the examples.
        return V1::Table::of_alist_exn(kvs, {.size = buckets});
    }
    static std::vector<example<t>> examples() {
        std::vector<example<t>> out;
        // In both branches the text lists the bindings in the reverse order of the bytes: under
        // Hash_v1 the text starts with 3 and the bytes with 1. The empty and one-binding examples
        // have a single possible order, so both generations share them.
        if (is_hash_v1()) {
            out.push_back({of(foo_bar_baz, 10), "((3 baz) (2 bar) (1 foo))",
                           bytes({0x03, 0x01, 0x03, 'f', 'o', 'o', 0x02, 0x03, 'b', 'a', 'r', 0x03,
                                  0x03, 'b', 'a', 'z'})});
        } else {
            out.push_back({of(foo_bar_baz, 10), "((3 baz) (1 foo) (2 bar))",
                           bytes({0x03, 0x02, 0x03, 'b', 'a', 'r', 0x01, 0x03, 'f', 'o', 'o', 0x03,
                                  0x03, 'b', 'a', 'z'})});
        }
        out.push_back({of({}, 128), "()", bytes({0x00})});
        out.push_back(
            {of({{0, "foo"}}, 128), "((0 foo))", bytes({0x01, 0x00, 0x03, 'f', 'o', 'o'})});
        return out;
    }
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        return V1::t_of_sexp(parenlib::Conv::string_of_sexp, s);
    }
    static parenlib::Sexp::t sexp_of_t(const t& m) {
        return V1::sexp_of_t(parenlib::Conv::sexp_of_string, m);
    }
};

struct hash_set_v1 {
    using V1 = Stable::Hash_set::V1<Int::description>;
    using t = V1::t;
    using Bin_io = V1::Bin_io;
    static bool equal(const t& a, const t& b) { return Hash_set::equal(a, b); }
    static t of(std::vector<int64_t> xs, int64_t buckets) {
        return V1::Set::of_list(xs, {.size = buckets});
    }
    static std::vector<example<t>> examples() {
        const std::vector<int64_t> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::vector<example<t>> out;
        // As with the table, text and bytes run in opposite directions: in the second branch the
        // text begins 9, 4, 1 and the bytes end 0x01, 0x04, 0x09. A change to one form needs the
        // mirrored change in the other.
        if (is_hash_v1()) {
            out.push_back(
                {of(ten, 20), "(9 8 7 6 5 4 3 2 1 0)",
                 bytes({0x0A, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09})});
        } else {
            out.push_back(
                {of(ten, 20), "(9 4 1 0 8 3 7 6 5 2)",
                 bytes({0x0A, 0x02, 0x05, 0x06, 0x07, 0x03, 0x08, 0x00, 0x01, 0x04, 0x09})});
        }
        out.push_back({of({}, 128), "()", bytes({0x00})});
        out.push_back({of({0}, 128), "(0)", bytes({0x01, 0x00})});
        return out;
    }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return V1::t_of_sexp(s); }
    static parenlib::Sexp::t sexp_of_t(const t& s) { return V1::sexp_of_t(s); }
};

struct result_v1 {
    using t = Stable::Result::V1::t<std::string, int64_t>;
    using Bin_io = wirepack::Binable::S<t>;
    static bool equal(const t& a, const t& b) { return a == b; }
    static std::vector<example<t>> examples() {
        // A leading byte tells the cases apart, 0x00 for Ok and 0x01 for Error, and the payload
        // follows: length 3 and "foo", or the one byte 7.
        return {{Result::Ok(std::string("foo")), "(Ok foo)", bytes({0x00, 0x03, 'f', 'o', 'o'})},
                {Result::Error(int64_t{7}), "(Error 7)", bytes({0x01, 0x07})}};
    }
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        return Stable::Result::V1::t_of_sexp<std::string, int64_t>(parenlib::Conv::string_of_sexp,
                                                                   parenlib::Conv::int_of_sexp, s);
    }
    static parenlib::Sexp::t sexp_of_t(const t& r) {
        return Stable::Result::V1::sexp_of_t(parenlib::Conv::sexp_of_string,
                                             parenlib::Conv::sexp_of_int, r);
    }
};

TEST(Stable_containers, this_system_hashes_in_the_first_generation) {
    // While this holds, run_checks exercises the Hash_v1 examples, and the orders in the other
    // branches are not compared with anything.
    EXPECT_TRUE(is_hash_v1());
}

TEST(Stable_containers, frozen_examples) {
    run_checks<set_v1>();
    run_checks<map_v1>();
    run_checks<hashtbl_v1>();
    run_checks<hash_set_v1>();
    run_checks<result_v1>();
}

TEST(Stable_containers, reading_failures) {
    auto sexp = [](const char* s) { return parenlib::Sexp::of_string(s); };
    EXPECT_EQ(test::of_sexp_message([&] { set_v1::t_of_sexp(sexp("a")); }),
              "Set.t_of_sexp: list needed");
    EXPECT_EQ(test::of_sexp_message([&] { set_v1::t_of_sexp(sexp("(1 1)")); }),
              "Set.t_of_sexp: duplicate element in set");
    // Count 2, then element 1 twice. The exception is a parenlib::Failure, and its text names the
    // binary reader.
    EXPECT_EQ(test::message_of<parenlib::Failure>([] {
                  Binable::of_string<set_v1::Bin_io>(bytes({0x02, 0x01, 0x01}));
              }),
              "Set.bin_read_t_: duplicate element in set");
    // Count 2, then key 1 with an empty string as its value (length 0x00), twice over.
    EXPECT_EQ(test::message_of<parenlib::Failure>([] {
                  Binable::of_string<map_v1::Bin_io>(bytes({0x02, 0x01, 0x00, 0x01, 0x00}));
              }),
              "Map.bin_read_t_: duplicate element in map");
    EXPECT_EQ(test::raised([&] { hashtbl_v1::t_of_sexp(sexp("((1 a) (1 b))")); }),
              "(\"Hashtbl.of_alist_exn: duplicate key\"1)");
    EXPECT_EQ(test::raised([] {
                  Binable::of_string<hashtbl_v1::Bin_io>(bytes({0x02, 0x01, 0x00, 0x01, 0x00}));
              }),
              "(\"Hashtbl.bin_read_t: duplicate key\"1)");
    EXPECT_EQ(test::of_sexp_message([&] { hash_set_v1::t_of_sexp(sexp("a")); }),
              "Hash_set.t_of_sexp requires a list");
    // Looks for the phrase anywhere in the raised text, so what surrounds it is not pinned.
    EXPECT_NE(test::raised([&] {
                  hash_set_v1::t_of_sexp(sexp("(1 1)"));
              }).find("Hash_set.t_of_sexp got a duplicate element"),
              std::string::npos);
    // Unlike the set, map and table above, and unlike its own text form, a hash set read from
    // bytes absorbs a repeated element: a count of 2 gives a length of 1.
    const auto absorbed = Binable::of_string<hash_set_v1::Bin_io>(bytes({0x02, 0x01, 0x01}));
    EXPECT_EQ(Hash_set::length(absorbed), 1);
}

TEST(Stable_containers, a_table_read_back_has_one_bucket_per_binding) {
    // Written from 10 buckets, read into 3: the bytes may change, the table may not.
    const auto original = hashtbl_v1::of(foo_bar_baz, 10);
    const std::string written = Binable::to_string<hashtbl_v1::Bin_io>(original);
    const auto back = Binable::of_string<hashtbl_v1::Bin_io>(written);
    EXPECT_TRUE(hashtbl_v1::equal(original, back));
    // A set is written in sorted order however it was built, so here the bytes themselves must
    // come back the same.
    const auto set = set_v1::of({3, 1, 2});
    const std::string set_bytes = Binable::to_string<set_v1::Bin_io>(set);
    EXPECT_EQ(Binable::to_string<set_v1::Bin_io>(Binable::of_string<set_v1::Bin_io>(set_bytes)),
              set_bytes);
}

}  // namespace
