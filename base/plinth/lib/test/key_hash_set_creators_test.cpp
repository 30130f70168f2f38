// A key module's hash set is created, read and written with the key's header and the tables'
// header alone, as its tables are: this file includes nothing else of the library, so a key
// module whose `Hash_set` is only declared there fails to compile here.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/unit.hpp"
#include "base/plinth/lib/text/char.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/utility/host_and_port.hpp"

namespace plinth {
namespace {

// A key module's hash set instance and distinct keys of it; the first three have binary forms.
struct Unit_set {
    using Hash_set = Unit::Hash_set;
    static std::vector<Unit::t> keys() { return {Unit::t()}; }
};
struct Host_and_port_set {
    using Hash_set = Host_and_port::Hash_set;
    static std::vector<Host_and_port::t> keys() {
        return {Host_and_port::create("a", 1), Host_and_port::create("a", 2),
                Host_and_port::create("", 1)};
    }
};
struct Time_set {
    using Hash_set = Time::Hash_set;
    static std::vector<Time::t> keys() { return {Time::epoch, -1e9, 1.5}; }
};
struct Date_set {
    using Hash_set = Date::Hash_set;
    static std::vector<Date::t> keys() {
        return {Date::of_string("2012-08-06"), Date::of_string("1970-01-01")};
    }
};
struct Char_set {
    using Hash_set = Char::Hash_set;
    static std::vector<char> keys() { return {'a', '\0', 'Z'}; }
};

template <typename M>
class KeyHashSetCreators : public ::testing::Test {};
using key_modules = ::testing::Types<Unit_set, Host_and_port_set, Time_set, Date_set, Char_set>;
TYPED_TEST_SUITE(KeyHashSetCreators, key_modules);

TYPED_TEST(KeyHashSetCreators, CreateOfListAndForms) {
    using S = typename TypeParam::Hash_set;
    const auto keys = TypeParam::keys();
    EXPECT_EQ(Plinth_hashtbl::length(S::create()), 0);
    auto twice = keys;
    twice.insert(twice.end(), keys.begin(), keys.end());
    const typename S::t s = S::of_list(twice);
    const typename S::t back = S::t_of_sexp(S::sexp_of_t(s));
    for (const typename S::t* x : {&s, &back}) {
        EXPECT_EQ(Plinth_hashtbl::length(*x), static_cast<int64_t>(keys.size()));
        for (const auto& k : keys) {
            EXPECT_TRUE(Plinth_hashtbl::mem(*x, k));
        }
    }
}

}  // namespace
}  // namespace plinth
