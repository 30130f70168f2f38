// Spans, times of day, months, weekdays, dates and times as keys of maps and sets: each
// container orders and prints keys in the type's own key form.

#include "base/plinth/lib/time/test/time_keys.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/map_instances.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/containers/set_instances.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth {
namespace {

TEST(TimeKeys, OrderedContainersUseEachTypesOrderAndKeyForm) {
    test::for_each_time_key([]<typename W, typename Hashable, typename T>(
                                const Comparator::t<T, W>& comparator, const Hashable&,
                                const test::key_case<T>& c) {
        using Sets = Plinth_set::Make_using_comparator<W>;
        using Maps = Plinth_map::Make_using_comparator<W>;
        auto text = [](const parenlib::Sexp::t& s) { return parenlib::Sexp::to_string_mach(s); };

        // The keys go in as the case lists them, so the set itself must sort them and drop repeats
        // to match c.ordered.
        const auto set = Plinth_set::of_list(comparator, c.keys);
        EXPECT_EQ(Plinth_set::to_list(set), c.ordered);
        EXPECT_EQ(text(Sets::sexp_of_t(set)), c.set_sexp);
        // The two texts spell the same set differently, and reading either must give the same
        // ordered elements. The trace names the text that failed.
        for (const auto& form : {c.set_sexp, c.other_set_sexp}) {
            SCOPED_TRACE(form);
            EXPECT_EQ(Plinth_set::to_list(Sets::t_of_sexp(parenlib::Sexp::of_string(form))),
                      c.ordered);
        }

        std::vector<std::pair<T, int64_t>> alist;
        // Pairs are added from the largest key down: for ordered keys a, b, c the list is (c, 0),
        // (b, 1), (a, 2). The keys come back ascending only if the map applies the comparator.
        for (size_t i = 0; i < c.ordered.size(); ++i) {
            alist.emplace_back(c.ordered[c.ordered.size() - 1 - i], static_cast<int64_t>(i));
        }
        const auto map = Plinth_map::of_alist_exn(comparator, alist);
        EXPECT_EQ(Plinth_map::keys(map), c.ordered);
        const auto map_sexp = Maps::sexp_of_t(Int::description::sexp_of_t, map);
        // The round trip is compared as association lists, which checks the data as well as the
        // keys and their order.
        EXPECT_EQ(Plinth_map::to_alist(Maps::t_of_sexp(Int::description::t_of_sexp, map_sexp)),
                  Plinth_map::to_alist(map));
    });
}

TEST(TimeKeys, MonthKeyNumbersOutOfRangeFailAsMonthNumbers) {
    using Sets = Plinth_set::Make_using_comparator<Month::comparator_witness>;
    // A month key is written counting from zero, while the error reports the number counted from
    // one: 12 fails as 13, and -1 fails as 0.
    EXPECT_EQ(test::message_of<parenlib::Failure>(
                  [] { Sets::t_of_sexp(parenlib::Sexp::of_string("(12)")); }),
              "Month.of_int_exn 13");
    EXPECT_EQ(test::message_of<parenlib::Failure>(
                  [] { Sets::t_of_sexp(parenlib::Sexp::of_string("(-1)")); }),
              "Month.of_int_exn 0");
}

}  // namespace
}  // namespace plinth
