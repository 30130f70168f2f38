// The keys of typed connections: protocol versions take the integer's hashing group (its tables
// and hash sets, with their binary forms, are the integer's), and client ids order and hash as
// their integer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/test/comparison_group_test.hpp"
#include "base/plinth/lib/containers/test/keyed_group_test.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/extra/typed/typed_tcp.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp_version.hpp"

namespace nimbic {
namespace {

// Describes the version type to the shared keyed-group suite: M gathers the containers and hashing
// under test, and `description` names the integer group that they should match.
struct Version_keys {
    static constexpr const char* name = "Version";
    struct M {
        using Table = Versioned_typed_tcp::Version::Table;
        using Hash_set = Versioned_typed_tcp::Version::Hash_set;
        using Hash_queue = Versioned_typed_tcp::Version::Hash_queue;
        using Hash_heap = Versioned_typed_tcp::Version::Hash_heap;
        static const auto& hashable() { return Versioned_typed_tcp::Version::hashable(); }
        static int64_t hash(int64_t v) { return Versioned_typed_tcp::Version::hash(v); }
    };
    using description = plinth::Int::description;
    // -129 comes first here and is also the key written in `first_binding`, so the two must change
    // together.
    static std::vector<int64_t> keys() { return {-129, 1, 1 << 20}; }
    static constexpr const char* first_binding = "((-129 0))";
};

using Client_id = Typed_tcp::Simple<std::string, std::string>::Client_id;

// An id is a type of its own around an integer, so the test compares both its own hash and the
// generic one with those of the bare integer, then uses it as a table key.
TEST(Typed_keys, ClientIdsHashAndKeyTablesAsTheirIntegers) {
    // Zero, a negative number and the largest integer stand beside an ordinary id, so the hashes
    // are compared at the edges too.
    for (const int64_t n : {int64_t{0}, int64_t{1}, int64_t{-7}, plinth::Int::max_value}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Client_id::hash(Client_id::t{n}), plinth::Int::hash(n));
        EXPECT_EQ(plinth::Hash::hash_value(Client_id::t{n}), plinth::Hash::hash_value(n));
    }
    auto clients = Client_id::Table::create<std::string>();
    plinth::Plinth_hashtbl::set(clients, Client_id::t{1}, std::string("one"));
    plinth::Plinth_hashtbl::set(clients, Client_id::t{2}, std::string("two"));
    // Setting id 1 again replaces "one" instead of adding a binding: the length stays 2 and the
    // lookup gives "uno".
    plinth::Plinth_hashtbl::set(clients, Client_id::t{1}, std::string("uno"));
    EXPECT_EQ(plinth::Plinth_hashtbl::length(clients), 2);
    EXPECT_EQ(plinth::Plinth_hashtbl::find(clients, Client_id::t{1}),
              std::optional<std::string>("uno"));
    // The key is written as the bare 3, with no record around it.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Client_id::Table::sexp_of_t<std::string>(
                  parenlib::Conv::sexp_of_string,
                  Client_id::Table::of_alist_exn<std::string>({{Client_id::t{3}, "x"}}))),
              "((3 x))");
}

// Describes client ids to the shared comparison suite: the type, its comparison, the bundle of
// derived operations and the values to try.
struct Client_id_case {
    using t = Client_id::t;
    using Bundle = Client_id::Comparable;
    static constexpr const char* name = "Client_id";
    static int compare(const t& a, const t& b) { return Client_id::compare(a, b); }
    // The values are out of order and 7 comes twice, so the suite meets equal elements as well as
    // smaller and larger ones.
    static std::vector<t> samples() { return {t{7}, t{0}, t{plinth::Int::max_value}, t{-1}, t{7}}; }
    static auto names() { return PLINTH_GROUP_NAMES(Client_id); }
    static constexpr bool own_operators = true;
};

}  // namespace
}  // namespace nimbic

namespace plinth::test_support {
using Typed_keys = ::testing::Types<nimbic::Version_keys>;
// The macro builds identifiers from the suite's name, which therefore cannot be qualified; the
// instantiation has to stand in the suite's own namespace.
INSTANTIATE_TYPED_TEST_SUITE_P(Typed, KeyedGroup, Typed_keys, Keyed_case_names);
// A single type may be given directly, without a Types list around it.
INSTANTIATE_TYPED_TEST_SUITE_P(Typed, ComparisonGroup, nimbic::Client_id_case, Case_names);
}  // namespace plinth::test_support
