// The comparison and hashable groups of the domain's enumerations and records at their modules'
// own names: each member checked against the module's compare, and, where the module has binary
// forms, its maps, sets, tables and hash sets read back what they wrote.

#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/comparison_group_test.hpp"
#include "base/plinth/lib/containers/test/hashable_bundle_test.hpp"
#include "domain/contract/options_exercise_type.hpp"
#include "domain/contract/options_position_effect_bin.hpp"
#include "domain/contract/options_type_bin.hpp"
#include "domain/instrument/mpv.hpp"
#include "domain/instrument/regulatory.hpp"
#include "domain/market/iso_currency_bin.hpp"
#include "domain/order/position_scope_bin.hpp"
#include "domain/order/time_in_force_bin.hpp"
#include "domain/rpc/required_connection.hpp"
#include "domain/symbol/kind/kind_flat_bin.hpp"

namespace {

namespace ISO_currency = tolvar::ISO_currency;
namespace Options = tolvar::Options;
namespace Flat = tolvar::Symbol::Kind::Flat;
namespace Mpv = tolvar::Mpv;
namespace Position_scope = tolvar::Position_scope;
namespace Required_connection = tolvar::Required_connection;
namespace Time_in_force = tolvar::Time_in_force;
namespace Regime_id = tolvar::Regulatory::Regime::Id;

// A module whose group is its `Comparable` bundle, with samples of which some are equal.
#define KEY_CASE(NAME, M, ...)                                                                     \
    struct NAME {                                                                                  \
        using t = M::t;                                                                            \
        using Bundle = M::Comparable;                                                              \
        static constexpr const char* name = #NAME;                                                 \
        static int compare(const t& a, const t& b) { return static_cast<int>(M::compare(a, b)); }  \
        static std::vector<t> samples() { return {__VA_ARGS__}; }                                  \
        static auto names() { return PLINTH_GROUP_NAMES(M); }                                      \
        static constexpr bool own_operators = false;                                               \
    }

// The case struct stands in for the module because a gtest type list holds types, not namespaces.
// Call is both the first and the third sample, so there is an equal pair that is not adjacent, and
// Put supplies the unequal pairs.
KEY_CASE(Options_type_case, Options::Type, Options::Type::t::Call, Options::Type::t::Put,
         Options::Type::t::Call);
// Opening sits between two Closings, so walking the list meets the unequal pair in both operand
// orders, and samples 0 and 2 are equal.
KEY_CASE(Position_effect_case, Options::Position_effect, Options::Position_effect::t::Closing,
         Options::Position_effect::t::Opening, Options::Position_effect::t::Closing);
// Four samples hold three distinct values: a set built from them has three elements, with the
// second American absorbed. The list is not sorted by name, so the order in which samples arrive
// cannot pass for the order of the keys.
KEY_CASE(Exercise_type_case, Options::Exercise_type, Options::Exercise_type::t::Italian,
         Options::Exercise_type::t::American, Options::Exercise_type::t::German,
         Options::Exercise_type::t::American);
// By name, not by declaration: Commodity first, Domestic_equity before Forward.
KEY_CASE(Flat_case, Flat, Flat::t::Forward, Flat::t::Commodity, Flat::t::Domestic_equity,
         Flat::t::Unspecified_option, Flat::t::Forward);
// Out of name order, with US at both ends; sorted by name they would read Australia, Japan, US,
// US.
KEY_CASE(Regime_id_case, Regime_id, Regime_id::t::US, Regime_id::t::Australia, Regime_id::t::Japan,
         Regime_id::t::US);
// By barrier, then tick size.
KEY_CASE(Rounded_barrier_case, Mpv::Rounded_barrier, Mpv::Rounded_barrier::create(1e7, 1e5),
         Mpv::Rounded_barrier::create(0.0, 1e4), Mpv::Rounded_barrier::create(1e7, 1e4),
         Mpv::Rounded_barrier::create(1e7, 1e5));
// By case, then identifier text.
KEY_CASE(Position_scope_case, Position_scope,
         Position_scope::of_account(tolvar::Account::of_string("A1")),
         Position_scope::of_legal_entity(tolvar::Legal_entity::of_string("LE2")),
         Position_scope::overall,
         Position_scope::of_legal_entity(tolvar::Legal_entity::of_string("A1")),
         Position_scope::of_account(tolvar::Account::of_string("A1")));
// Day comes second and last, so its equal partner is found only by looking past Closing and
// Opening.
KEY_CASE(Time_in_force_case, Time_in_force, Time_in_force::t::IOC, Time_in_force::t::Day,
         Time_in_force::t::Closing, Time_in_force::t::Opening, Time_in_force::t::Day);

// Equal by client name only, whatever the window and the timeout.
Required_connection::Connection::t connection(const char* client, double timeout) {
    // The window is 0 to 60 for each connection made here, so between two samples with one client
    // name only the timeout can differ.
    return {client, plinth::Interval::Interval(0.0, 60.0), timeout};
}
// Written out by hand because KEY_CASE fixes own_operators at false and this case needs true. The
// member names must stay those of the macro, since one type list feeds both kinds of struct to the
// same suite.
struct Connection_case {
    using t = Required_connection::Connection::t;
    using Bundle = Required_connection::Connection::Comparable;
    static constexpr const char* name = "Connection";
    static int compare(const t& a, const t& b) {
        // There is no cast here, unlike in KEY_CASE, so the module's result has to convert to int
        // by itself; a scoped enumeration as the result would not compile.
        return Required_connection::Connection::compare(a, b);
    }
    static std::vector<t> samples() {
        // The two "feed" entries have timeouts 10 and 90 and must still compare equal, while
        // "alpha" and "zulu" share timeout 1 and must differ. A compare that looked at the timeout
        // would split the first pair.
        return {connection("feed", 10.0), connection("alpha", 1.0), connection("feed", 90.0),
                connection("zulu", 1.0)};
    }
    static auto names() { return PLINTH_GROUP_NAMES(Required_connection::Connection); }
    static constexpr bool own_operators = true;
};

// The float module's group, maps and sets, without a NaN (float_test checks those).
struct Rfloat_case {
    using t = Mpv::Rfloat::t;
    using Bundle = plinth::Float::Comparisons;
    using Map = Mpv::Rfloat::Map;
    using Set = Mpv::Rfloat::Set;
    static constexpr const char* name = "Rfloat";
    static int compare(const t& a, const t& b) {
        // The comparison goes through Mpv::Rfloat although Bundle is plinth's Float::Comparisons,
        // so the borrowed group is held to the order of the module that uses it.
        return static_cast<int>(Mpv::Rfloat::compare(a, b));
    }
    // Besides the repeated 1e7 there are two zeros, equal to the built-in operators although their
    // sign bits differ. In ascending order the samples are -1e4, the two zeros, 125 and 1e7 twice.
    static std::vector<t> samples() { return {1e7, -0.0, 125.0, 0.0, -1e4, 1e7}; }
    static auto names() { return PLINTH_GROUP_NAMES(Mpv::Rfloat); }
    static constexpr bool own_operators = true;
};

// A module whose hashing group is `Hashable::Make_binable` of its key description `D`, with
// three keys in ascending order.
#define HASHED_CASE(NAME, MODULE, D, ...)                                                          \
    struct NAME {                                                                                  \
        struct M {                                                                                 \
            using Table = MODULE::Table;                                                           \
            using Hash_set = MODULE::Hash_set;                                                     \
            using Hash_queue = MODULE::Hash_queue;                                                 \
            using Hash_heap = MODULE::Hash_heap;                                                   \
            static const auto& hashable() { return MODULE::hashable(); }                           \
            static int64_t hash(const D::t& k) { return MODULE::hash(k); }                         \
        };                                                                                         \
        using description = D;                                                                     \
        static constexpr const char* name = #NAME;                                                 \
        static std::vector<D::t> keys() { return {__VA_ARGS__}; }                                  \
    }

// The nested M forwards the module's tables and hash functions as members of a struct, which a
// template can take as a parameter where it could not take the namespace. The keys must be given
// in ascending order: a new one between AED and ZAR goes in its place, not at the end.
HASHED_CASE(ISO_currency_keys, ISO_currency, ISO_currency::description, ISO_currency::t::AED,
            ISO_currency::t::JPY, ISO_currency::t::ZAR);
// Flat kinds hash their names; their tables and hash sets write them as texts.
HASHED_CASE(Flat_keys, Flat, Flat::Hashable::Key, Flat::t::Commodity, Flat::t::Future,
            Flat::t::Index);

}  // namespace

namespace plinth::test_support {
using Key_cases =
    ::testing::Types<Options_type_case, Position_effect_case, Exercise_type_case, Flat_case,
                     Regime_id_case, Rounded_barrier_case, Position_scope_case, Time_in_force_case,
                     Connection_case, Rfloat_case>;
// A case struct is run only if it is listed in Key_cases; defining it is not enough. The
// instantiation sits in plinth::test_support because gtest looks up the suite's registered tests
// by unqualified name. Case_names supplies the type part of each test's name.
INSTANTIATE_TYPED_TEST_SUITE_P(Domain, ComparisonGroup, Key_cases, Case_names);
using Hashed_cases = ::testing::Types<ISO_currency_keys, Flat_keys>;
// The same registration for the hashing cases, with their own suite and name generator; a struct
// made by HASHED_CASE belongs in this list, since it has keys() and no samples().
INSTANTIATE_TYPED_TEST_SUITE_P(Domain, HashableBundle, Hashed_cases, Hashable_case_names);
}  // namespace plinth::test_support
