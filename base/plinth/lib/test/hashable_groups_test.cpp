// The hashable groups of the base library's key modules: each module's hash set, queue and heap
// are the instances of its own description, share its keys' hash and order, and, where the
// module has binary forms, its tables and hash sets read back what they wrote.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hash_heap.hpp"
#include "base/plinth/lib/containers/hash_queue.hpp"
#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/containers/test/hashable_bundle_test.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/numbers/bool.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/numbers/int32.hpp"
#include "base/plinth/lib/numbers/int63.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/plinth/lib/numbers/nativeint.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/net/unix_inet_addr.hpp"
#include "base/plinth/lib/text/identifiable.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/time/calendar_bin.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/time/time_internal.hpp"
#include "base/plinth/lib/time/weekday.hpp"
#include "base/plinth/lib/utility/host_and_port.hpp"
#include "base/plinth/lib/utility/string_id.hpp"
#include "base/plinth/lib/utility/string_id_bin.hpp"
#include "base/plinth/lib/utility/unique_id.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

// A key module as the tests see it: the description its group is made from, the group, and
// three keys in ascending order.
#define KEY_MODULE(NAME, M, D, ...)                                                                \
    struct NAME {                                                                                  \
        static constexpr const char* name = #NAME;                                                 \
        using description = D;                                                                     \
        using Table = M::Table;                                                                    \
        using Hash_set = M::Hash_set;                                                              \
        using Hash_queue = M::Hash_queue;                                                          \
        using Hash_heap = M::Hash_heap;                                                            \
        static const auto& hashable() { return M::hashable(); }                                    \
        static std::vector<D::t> keys() { return {__VA_ARGS__}; }                                  \
    }

// The tests rely on the first key differing from the other two, and a module whose tables have
// Bin_io also needs its last two keys to differ, because the read-back test expects three
// bindings.
KEY_MODULE(String_keys, String, String::description, "", "a", "ab");
// Both ends of the range serve as keys, where a comparison made by subtracting one key from the
// other would overflow.
KEY_MODULE(Int_keys, Int, Int::description, Int::min_value, -1, Int::max_value);
KEY_MODULE(Int32_keys, Int32, Int32::description, INT32_MIN, 0, INT32_MAX);
// The description is Int's rather than one of Int63's own, so the type assertions below require
// Int63's set, queue and heap to be the same types that Int's description yields.
KEY_MODULE(Int63_keys, Int63, Int::description, -5, 0, 1 << 20);
// The last key does not fit in 32 bits, so a path that narrowed keys would lose it.
KEY_MODULE(Int64_keys, Int64, Int64::description, -300, 7, 1'000'000'000'000);
KEY_MODULE(Nativeint_keys, Nativeint, Nativeint::description, -1, 0, 128);
KEY_MODULE(Float_keys, Float, Float::description, Float::negative_infinity, -0.5, 1e300);
KEY_MODULE(String_id_keys, String_id, String_id::description, String_id::of_string("A"),
           String_id::of_string("a b"), String_id::of_string("b"));
// In the listed order the host decides before the port: an empty host with port 80 precedes "a"
// with port -1. Between the last two keys the ports compare as numbers, -1 before 2.
KEY_MODULE(Host_and_port_keys, Host_and_port, Host_and_port::description,
           Host_and_port::create("", 80), Host_and_port::create("a", -1),
           Host_and_port::create("a", 2));
// The keys are returned as a vector of Nativeint's key type, so the weekday constants must convert
// to it implicitly.
KEY_MODULE(Weekday_keys, Weekday, Nativeint::description, Weekday::sun, Weekday::wed, Weekday::sat);
// Span, Ofday, Time and Time_internal are all keyed by Float's description, so the checks below
// hold the four to one shared hashable record and to identical set, queue and heap types.
KEY_MODULE(Span_keys, Span, Float::description, -Span::day, 0.0, Span::hour);
KEY_MODULE(Ofday_keys, Ofday, Float::description, Ofday::start_of_day, 30.5, Ofday::end_of_day);
KEY_MODULE(Time_keys, Time, Float::description, -1e9, Time::epoch, 1e9);
KEY_MODULE(Time_internal_keys, Time_internal, Float::description, -1e9, 0.0, 1e9);
// The first two keys are one day apart across a year's end, so the year has to outweigh month and
// day. The last is a leap day, which create_exn must accept.
KEY_MODULE(Date_keys, Date, Date::description, Date::create_exn(1999, Month::t::Dec, 31),
           Date::create_exn(2000, Month::t::Jan, 1), Date::create_exn(2000, Month::t::Feb, 29));
// The repeated third key is why the tests compute `distinct`: expected lengths and values drop
// from three entries to two when it is false.
KEY_MODULE(Bool_keys, Bool, Bool::description, false, true, true);
KEY_MODULE(Inet_addr_keys, Plinth_unix::Inet_addr, Plinth_unix::Inet_addr::description,
           Plinth_unix::Inet_addr::of_string("9.0.0.1"),
           Plinth_unix::Inet_addr::of_string("10.0.0.1"), Plinth_unix::Inet_addr::of_string("::1"));
// Descriptor 9 need not be open, since the tests use it as a key and do no input or output through
// it.
KEY_MODULE(File_descr_keys, Plinth_unix::File_descr, Plinth_unix::File_descr::description,
           Plinth_unix::stdin_, Plinth_unix::stderr_, Plinth_unix::File_descr::of_int(9));

// Where the module's tables have a binary form.
template <typename M>
concept binable = requires {
    typename M::Table::template Bin_io<int64_t>;
};

template <typename M>
class HashableGroup : public ::testing::Test {};
// GoogleTest calls GetName for each type in the list and uses the result in the suite's name, so a
// failure shows String_keys instead of a bare index.
struct Names {
    template <typename M>
    static std::string GetName(int) {
        return M::name;
    }
};
using Modules = ::testing::Types<String_keys, Int_keys, Int32_keys, Int63_keys, Int64_keys,
                                 Nativeint_keys, Float_keys, String_id_keys, Host_and_port_keys,
                                 Weekday_keys, Span_keys, Ofday_keys, Time_keys, Time_internal_keys,
                                 Date_keys, Bool_keys, Inet_addr_keys, File_descr_keys>;
TYPED_TEST_SUITE(HashableGroup, Modules, Names);

// Most of this test is settled at compile time: a module that built its group from another
// description would stop the file from compiling. Which hash set is expected depends on whether
// the module's tables have Bin_io.
TYPED_TEST(HashableGroup, InstancesAreThoseOfTheModulesDescription) {
    using D = typename TypeParam::description;
    using Set =
        std::conditional_t<binable<TypeParam>, Hash_set::Make_binable<D>, Hash_set::Make<D>>;
    static_assert(std::is_same_v<typename TypeParam::Hash_set, Set>);
    static_assert(std::is_same_v<typename TypeParam::Hash_queue, Hash_queue::Make<D>>);
    static_assert(std::is_same_v<typename TypeParam::Hash_heap, Hash_heap::Make<D>>);
    // Tables made through the module's record: the one table type of every module keyed by D.
    static_assert(std::is_same_v<typename TypeParam::Table::template t<int>,
                                 Plinth_hashtbl::t<typename D::t, int>>);
    // The addresses of the returned references are compared, not the records behind them, so the
    // module, its table instance and the description's own entry must all hand out one object.
    // Tables made through different routes can merge because of this.
    EXPECT_EQ(&TypeParam::hashable(), &TypeParam::Table::hashable());
    EXPECT_EQ(&TypeParam::hashable(), &detail::keyed<D>::hashable());
}

TYPED_TEST(HashableGroup, InstancesKeepOneEntryPerKeyInTheirOwnOrder) {
    using S = typename TypeParam::Hash_set;
    using Q = typename TypeParam::Hash_queue;
    using H = typename TypeParam::Hash_heap;
    const auto k = TypeParam::keys();
    // Bool has two values only: its third key repeats the second.
    const bool distinct = TypeParam::description::compare(k[1], k[2]) != 0;

    auto set = S::create();
    // The last key goes in twice and the first once, so a length of 2 shows that the second
    // insertion of a present key adds nothing.
    Hash_set::add(set, k[2]);
    Hash_set::add(set, k[0]);
    Hash_set::add(set, k[2]);
    EXPECT_EQ(Hash_set::length(set), 2);
    EXPECT_TRUE(Hash_set::mem(set, k[0]));
    // The middle key was not added, so it must be absent, except for Bool, where it equals the
    // last key and is therefore found.
    EXPECT_EQ(Hash_set::mem(set, k[1]), !distinct);

    auto queue = Q::template create<int>();
    EXPECT_EQ(Q::enqueue(queue, k[2], 1), Hash_queue::enqueue_result::Ok);
    EXPECT_EQ(Q::enqueue(queue, k[0], 2), Hash_queue::enqueue_result::Ok);
    // The refused enqueue must leave the queue as it was: the dequeue below returns the last key
    // with its first value 1, not 3. It also comes out before the smaller first key, so the order
    // is that of arrival and not of keys.
    EXPECT_EQ(Q::enqueue(queue, k[2], 3), Hash_queue::enqueue_result::Key_already_present);
    EXPECT_EQ(Q::dequeue_with_key(queue), std::optional(std::pair(k[2], 1)));
    EXPECT_EQ(Q::dequeue(queue), std::optional(2));
    EXPECT_TRUE(Q::is_empty(queue));

    // Values compare in the reverse of the keys' order, so the last key pops first.
    auto heap = H::template create<int>([](const int& a, const int& b) { return b - a; });
    // For Bool the third replace hits the key bound by the second, so the heap goes from {false:
    // 0, true: 1} to {false: 0, true: 2}. It then pops (true, 2) and (false, 0), where three
    // distinct keys would give values 2 and 1.
    for (int i = 0; i < 3; ++i) {
        H::replace(heap, k[i], i);
    }
    EXPECT_EQ(H::length(heap), distinct ? 3 : 2);
    EXPECT_EQ(H::pop_with_key(heap), std::optional(std::pair(k[2], 2)));
    EXPECT_EQ(H::pop_with_key(heap),
              std::optional(std::pair(k[distinct ? 1 : 0], distinct ? 1 : 0)));
}

// The module's table instance makes every table with the module's record: its tables hash and
// order keys as the description does, merge with the module's other tables, and keep the
// table's S-expression and binary forms.
TYPED_TEST(HashableGroup, TableCreatorsMakeTablesOfTheModulesRecord) {
    using T = typename TypeParam::Table;
    using D = typename TypeParam::description;
    using K = typename D::t;
    using rows = std::vector<std::pair<K, int64_t>>;
    const auto k = TypeParam::keys();
    const bool distinct = D::compare(k[1], k[2]) != 0;
    // Every ordered pair is tried, including a key with itself. The comparison results must match
    // exactly, not merely in sign.
    for (const K& a : k) {
        EXPECT_EQ(T::hashable()->hash(a), D::hash(a));
        for (const K& b : k) {
            EXPECT_EQ(T::hashable()->compare(a, b), D::compare(a, b));
        }
    }

    // Each distinct key once, bound to its position.
    rows bindings;
    // A repeated key has to be left out because of_alist_exn raises on duplicates. For Bool this
    // gives {false: 0, true: 1}; the other modules get three rows.
    for (int64_t i = 0; i < 3; ++i) {
        if (i < 2 || distinct) {
            bindings.emplace_back(k[i], i);
        }
    }
    // The last key is bound to n - 1 in both cases: 2 with three distinct keys, and 1 for Bool,
    // whose last key is the middle one again. The expectations below use that form.
    const int64_t n = std::ssize(bindings);
    typename T::template t<int64_t> tbl = T::template of_alist_exn<int64_t>(bindings);
    auto made = T::template create<int64_t>();
    for (const auto& [key, i] : bindings) {
        Plinth_hashtbl::set(made, key, i);
    }
    const auto same = [](const int64_t& a, const int64_t& b) { return a == b; };
    EXPECT_TRUE(Plinth_hashtbl::equal(tbl, made, same));
    // Merging raises unless both tables hold the same hashable record, so this shows that
    // of_alist_exn and create use one record. The callback always returns a value, so no key is
    // dropped and the length is n.
    EXPECT_EQ(Plinth_hashtbl::length(Plinth_hashtbl::merge(
                  tbl, made, [](const K&, const auto&) { return std::optional(0); })),
              n);

    // The last key bound twice, after the others.
    rows repeated = bindings;
    repeated.emplace_back(k[2], 7);
    const auto dup = T::template of_alist<int64_t>(repeated);
    ASSERT_TRUE(std::holds_alternative<Plinth_hashtbl::Duplicate_key<K>>(dup));
    EXPECT_EQ(std::get<Plinth_hashtbl::Duplicate_key<K>>(dup).key, k[2]);
    const auto dups = T::template of_alist_report_all_dups<int64_t>(repeated);
    ASSERT_TRUE(std::holds_alternative<Plinth_hashtbl::Duplicate_keys<K>>(dups));
    EXPECT_EQ(std::get<Plinth_hashtbl::Duplicate_keys<K>>(dups).keys, std::vector<K>{k[2]});
    EXPECT_THROW((void)T::template of_alist_exn<int64_t>(repeated), Info::Exn);
    const auto multi = T::template of_alist_multi<int64_t>(repeated);
    EXPECT_EQ(Plinth_hashtbl::length(multi), n);
    // Later rows go to the front of the list, so the value 7 appended last precedes the earlier n
    // - 1.
    EXPECT_EQ(Plinth_hashtbl::find(multi, k[2]), std::optional(std::vector<int64_t>{7, n - 1}));
    const auto sums = T::template group<int64_t>(
        repeated, [](const auto& r) { return r.first; }, [](const auto& r) { return r.second; },
        [](int64_t a, int64_t b) { return a + b; });
    // The two rows of the last key are summed: 2 + 7 = 9 with three distinct keys, 1 + 7 = 8 for
    // Bool.
    EXPECT_EQ(Plinth_hashtbl::find(sums, k[2]), std::optional(n - 1 + 7));
    EXPECT_EQ(Plinth_hashtbl::find(sums, k[0]), std::optional(int64_t{0}));

    // Rows that carry their key.
    const auto key_of = [](const auto& r) { return r.first; };
    const auto mapped = T::template create_mapped<int64_t>(
        bindings, key_of, [](const auto& r) { return r.second * 10; });
    // Alternative 0 holds the table. Stopping here on a duplicate report keeps std::get<0> from
    // throwing on the wrong alternative.
    ASSERT_EQ(mapped.index(), 0u);
    EXPECT_EQ(Plinth_hashtbl::find(std::get<0>(mapped).value, k[1]), std::optional(int64_t{10}));
    const auto with_key = T::create_with_key(bindings, key_of);
    ASSERT_EQ(with_key.index(), 0u);
    EXPECT_EQ(Plinth_hashtbl::length(std::get<0>(with_key).value), n);
    const auto with_key_exn = T::create_with_key_exn(bindings, key_of);
    // With no separate data function the whole row becomes the data, so the lookup returns the
    // pair of key and position.
    EXPECT_EQ(Plinth_hashtbl::find(with_key_exn, k[0]), std::optional(bindings[0]));
    EXPECT_THROW((void)T::create_with_key_exn(repeated, key_of), Info::Exn);

    // The instance's S-expression form is the table's with the description's key converters.
    const auto sexp_of_data = [](const int64_t& x) { return parenlib::Conv::sexp_of_int(x); };
    const auto sexp = T::template sexp_of_t<int64_t>(sexp_of_data, tbl);
    EXPECT_EQ(parenlib::Sexp::to_string(sexp), parenlib::Sexp::to_string(Plinth_hashtbl::sexp_of_t(
                                                   D::sexp_of_t, sexp_of_data, tbl)));
    // The conversion back goes through the instance, which supplies the key converter, so only a
    // converter for the data is passed.
    const auto back = T::t_of_sexp(
        [](const parenlib::Sexp::t& x) { return parenlib::Conv::int_of_sexp(x); }, sexp);
    EXPECT_TRUE(Plinth_hashtbl::equal(back, tbl, same));
    // Equality compares bindings, while this merge also demands the same record, so it fails if
    // the parsed table was given a record of its own.
    EXPECT_EQ(Plinth_hashtbl::length(Plinth_hashtbl::merge(
                  back, tbl, [](const K&, const auto&) { return std::optional(0); })),
              n);
    // Bin_io may not exist for the module, so the body has to be discarded at compile time; an
    // ordinary if would still need the name to resolve.
    if constexpr (binable<TypeParam>) {
        using Table_bin = typename T::template Bin_io<int64_t>;
        EXPECT_TRUE(Plinth_hashtbl::equal(bin_test::load<Table_bin>(bin_test::dump<Table_bin>(tbl)),
                                          tbl, same));
    }
}

// For modules without Bin_io the test has no run-time step; it asserts instead that the hash set
// lacks the binary form too, so tables and sets gain or lose it together.
TYPED_TEST(HashableGroup, BinableTablesAndHashSetsReadBackWhatTheyWrote) {
    if constexpr (binable<TypeParam>) {
        using Table_bin = typename TypeParam::Table::template Bin_io<int64_t>;
        using Set_bin = typename TypeParam::Hash_set::Bin_io;
        const auto k = TypeParam::keys();

        // The table is made by the general create from the module's record rather than by the
        // instance, so the written table does not depend on the instance's creators.
        typename TypeParam::Table::template t<int64_t> tbl =
            Plinth_hashtbl::create<typename TypeParam::description::t, int64_t>(
                TypeParam::hashable());
        for (int64_t i = 0; i < 3; ++i) {
            Plinth_hashtbl::set(tbl, k[i], i * 10);
        }
        const auto back = bin_test::load<Table_bin>(bin_test::dump<Table_bin>(tbl));
        // Three bindings are expected without a `distinct` case, so a binable module with fewer
        // than three different keys would fail here.
        ASSERT_EQ(Plinth_hashtbl::length(back), 3);
        for (int64_t i = 0; i < 3; ++i) {
            EXPECT_EQ(Plinth_hashtbl::find(back, k[i]), std::optional(i * 10));
        }
        // The table read back holds the module's own record, so it merges with the module's.
        const auto merged = Plinth_hashtbl::merge(
            back, tbl, [](const auto&, const auto&) { return std::optional(0); });
        EXPECT_EQ(Plinth_hashtbl::length(merged), 3);

        // The first key stays out of the set, so the final check can show that reading back adds
        // no key that was not written.
        auto set = TypeParam::Hash_set::create();
        Hash_set::add(set, k[1]);
        Hash_set::add(set, k[2]);
        const auto set_back = bin_test::load<Set_bin>(bin_test::dump<Set_bin>(set));
        EXPECT_EQ(Hash_set::length(set_back), 2);
        EXPECT_TRUE(Hash_set::mem(set_back, k[2]));
        EXPECT_FALSE(Hash_set::mem(set_back, k[0]));
    } else {
        static_assert(!requires { typename TypeParam::Hash_set::Bin_io; });
    }
}

// Generic modules, whose groups are those of `Hashable::Make_binable`.
struct id_tag;
// The bundle offers name, M, description and keys(), which the shared HashableBundle suite takes
// as its type parameter. The ids are keyed by Int's description.
struct Unique_id_bundle {
    static constexpr const char* name = "Unique_id";
    using M = Unique_id::Int<id_tag>;
    using description = Int::description;
    // Each call of keys() calls M::create() again, and the id it yields sits between the two
    // extremes of the range.
    static std::vector<int64_t> keys() { return {Int::min_value, M::create(), Int::max_value}; }
};
// Names that differ only in case are one key.
struct spelling_desc {
    using t = std::string;
    // The spelling is kept as given here and folded to lower case only in to_string. The
    // description declares no comparison or hash of its own, so that conversion is where two
    // spellings become one key.
    static t of_string(std::string_view s) { return std::string(s); }
    static std::string to_string(const t& n) { return String::lowercase(n); }
};
struct Identifiable_bundle {
    static constexpr const char* name = "Identifiable";
    using M = Identifiable::Of_stringable<spelling_desc>;
    using description = M::Hashable::Key;
    // The mixed case matters for the order: by raw bytes "B" comes before "a", but in lower case
    // the three ascend as a, b, c.
    static std::vector<std::string> keys() { return {"a", "B", "c"}; }
};

}  // namespace
}  // namespace plinth

namespace plinth::test_support {
using Bundles = ::testing::Types<Unique_id_bundle, Identifiable_bundle>;
// The macro pastes the suite's name into identifiers, so it cannot take a qualified name and has
// to be used inside the namespace that holds the suite. The bundles are still visible there
// through the enclosing namespace.
INSTANTIATE_TYPED_TEST_SUITE_P(Plinth, HashableBundle, Bundles, Hashable_case_names);
}  // namespace plinth::test_support
