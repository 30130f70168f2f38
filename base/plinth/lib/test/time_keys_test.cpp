// Spans, times of day, months, weekdays, dates and times as keys of maps, sets, hash tables and
// hash sets: each container orders and prints keys in the type's own key form, and the hash
// agrees with the type's equality.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/date.hpp"
#include "base/plinth/lib/hash_set.hpp"
#include "base/plinth/lib/hashtbl.hpp"
#include "base/plinth/lib/int.hpp"
#include "base/plinth/lib/map.hpp"
#include "base/plinth/lib/map_instances.hpp"
#include "base/plinth/lib/month.hpp"
#include "base/plinth/lib/ofday.hpp"
#include "base/plinth/lib/set.hpp"
#include "base/plinth/lib/set_instances.hpp"
#include "base/plinth/lib/span.hpp"
#include "base/plinth/lib/test/test_util.hpp"
#include "base/plinth/lib/time.hpp"
#include "base/plinth/lib/weekday.hpp"
#include "base/sexp/printer.hpp"
#include "base/sexp/reader.hpp"

namespace plinth {
namespace {

// Sample data for one key type, with the expected results for `expect_keyed`. `keys` and `ordered`
// must hold the same values, and `ordered` must not be empty, since its last element is used for
// the table check.
template <typename T>
struct key_case {
    std::vector<T> keys;          // with a repeat
    std::vector<T> ordered;       // the distinct keys in the type's order
    std::string set_sexp;         // the set's S-expression
    std::string other_set_sexp;   // another text that reads as the same set
    std::string table_key;        // the last ordered key as a hash table writes it
    std::pair<T, T> equal_pair;   // distinct values the type holds equal
};

// One module's containers, checked against one case.
template <typename W, typename Hashable, typename T>
void expect_keyed(const Comparator::t<T, W>& comparator, const Hashable& hashable,
                  const key_case<T>& c) {
    using Sets = Plinth_set::Make_using_comparator<W>;
    using Maps = Plinth_map::Make_using_comparator<W>;
    // The expected texts in the cases are in the printer's machine form, so results are compared
    // as exact strings.
    auto text = [](const parenlib::Sexp::t& s) { return parenlib::Sexp::to_string_mach(s); };

    // The cases give the larger key first and then repeat it, so equality with `ordered` shows
    // both that the set sorts and that it drops the repeat.
    const auto set = Plinth_set::of_list(comparator, c.keys);
    EXPECT_EQ(Plinth_set::to_list(set), c.ordered);
    EXPECT_EQ(text(Sets::sexp_of_t(set)), c.set_sexp);
    // Both texts must read back as the same keys. The trace puts the text being read into a
    // failure message.
    for (const auto& form : {c.set_sexp, c.other_set_sexp}) {
        SCOPED_TRACE(form);
        EXPECT_EQ(Plinth_set::to_list(Sets::t_of_sexp(parenlib::Sexp::of_string(form))),
                  c.ordered);
    }

    // The pairs are built from the last key back to the first, so the map has to sort them itself.
    // With ordered keys 1.5 and 3600, the list is (3600, 0), (1.5, 1).
    std::vector<std::pair<T, int64_t>> alist;
    for (size_t i = 0; i < c.ordered.size(); ++i) {
        alist.emplace_back(c.ordered[c.ordered.size() - 1 - i], static_cast<int64_t>(i));
    }
    const auto map = Plinth_map::of_alist_exn(comparator, alist);
    EXPECT_EQ(Plinth_map::keys(map), c.ordered);
    // The map's text is not compared with a fixed string. It is read back, and the pairs are
    // compared, so a key or a datum lost on the way would show.
    const auto map_sexp = Maps::sexp_of_t(Int::description::sexp_of_t, map);
    EXPECT_EQ(Plinth_map::to_alist(Maps::t_of_sexp(Int::description::t_of_sexp, map_sexp)),
              Plinth_map::to_alist(map));

    // Setting a key again must replace its entry, so three sets with one repeat leave a length of
    // 2.
    auto table = Plinth_hashtbl::create<T, int64_t>(hashable);
    for (const auto& k : c.keys) {
        Plinth_hashtbl::set(table, k, int64_t{1});
    }
    EXPECT_EQ(Plinth_hashtbl::length(table), static_cast<int64_t>(c.ordered.size()));
    // `sexp_of_key` yields a function, which is then applied to the key. The text has its own
    // field because a table may write a key differently from a set, as months do.
    EXPECT_EQ(text(Plinth_hashtbl::sexp_of_key(table)(c.ordered.back())), c.table_key);

    // The length stays 1 only if the hash sends both values to the same place and the equality
    // then matches them. 0.0 and -0.0 compare equal but differ in their bits, so a hash of the raw
    // bits could keep them apart.
    auto seen = Hash_set::create(hashable);
    Hash_set::add(seen, c.equal_pair.first);
    Hash_set::add(seen, c.equal_pair.second);
    EXPECT_EQ(Hash_set::length(seen), 1);
}

TEST(TimeKeys, ContainersUseEachTypesOrderAndKeyForm) {
    // Taken from the converter, so the time case below does not depend on how the epoch is
    // spelled.
    const std::string epoch = parenlib::Sexp::to_string_mach(Time::sexp_of_t(Time::epoch));
    {
        SCOPED_TRACE("span: float keys, text read too; float tables");
        // Spans count seconds, so "1h" must read as 3600.0, while the set itself writes bare
        // numbers.
        expect_keyed(Span::comparator(), Span::hashable(),
                     key_case<Span::t>{{3600.0, 1.5, 3600.0}, {1.5, 3600.0}, "(1.5 3600)",
                                       "(1.5s 1h)", "3600", {0.0, -0.0}});
    }
    {
        SCOPED_TRACE("ofday: bare seconds, text read too; float tables");
        // Noon is 12 * 3600 = 43200 seconds after midnight, so both texts name the same two keys.
        expect_keyed(Ofday::comparator(), Ofday::hashable(),
                     key_case<Ofday::t>{{43200.0, 0.0, 43200.0}, {0.0, 43200.0}, "(0 43200)",
                                        "(00:00:00.000000 12:00:00.000000)", "43200",
                                        {0.0, -0.0}});
    }
    {
        SCOPED_TRACE("month: positions in maps and sets, names in tables");
        using M = Month::t;
        // Positions start at 0, so Jan is 0 and Dec is 11. The second text mixes a name with a
        // position to show that either is accepted within one set. The pair is the same month
        // twice, which checks only that a repeated add is ignored.
        expect_keyed(Month::comparator(), Month::hashable(),
                     key_case<M>{{M::Dec, M::Jan, M::Dec}, {M::Jan, M::Dec}, "(0 11)",
                                 "(Jan 11)", "Dec", {M::Feb, M::Feb}});
    }
    {
        SCOPED_TRACE("weekday: the native integer's containers");
        // Sunday is 0 and Saturday is 6. Names are not tried as input here: both set texts are the
        // same numbers.
        expect_keyed(Weekday::comparator(), Weekday::hashable(),
                     key_case<Weekday::t>{{Weekday::sat, Weekday::sun, Weekday::sat},
                                          {Weekday::sun, Weekday::sat}, "(0 6)", "(0 6)", "6",
                                          {Weekday::mon, Weekday::mon}});
    }
    {
        SCOPED_TRACE("date: its own forms, old record form read too");
        const auto d1 = Date::create_exn(1999, Month::t::Dec, 31);
        const auto d2 = Date::create_exn(2012, Month::t::Apr, 19);
        // The second text puts a record and a dashed date in one set. The equal pair reaches the
        // same day by two routes, from its parts and from eight digits without dashes.
        expect_keyed(Date::comparator(), Date::hashable(),
                     key_case<Date::t>{{d2, d1, d2}, {d1, d2}, "(1999-12-31 2012-04-19)",
                                       "(((y 1999) (m 12) (d 31)) 2012-04-19)", "2012-04-19",
                                       {d1, Date::of_string("19991231")}});
    }
    {
        SCOPED_TRACE("time: float keys, its own form read too; float tables");
        // 86400.0 is one day after the epoch, which is 0.0. The epoch's own text stands beside a
        // bare number and must read back as exactly 0.0.
        expect_keyed(Time::comparator(), Time::hashable(),
                     key_case<Time::t>{{86400.0, 0.0, 86400.0}, {0.0, 86400.0}, "(0 86400)",
                                       "(" + epoch + " 86400)", "86400", {0.0, -0.0}});
    }
}

TEST(TimeKeys, MonthKeyNumbersOutOfRangeFailAsMonthNumbers) {
    using Sets = Plinth_set::Make_using_comparator<Month::comparator_witness>;
    // A key is a position from 0, while the message gives a month number from 1, so position 12 is
    // reported as 13.
    EXPECT_EQ(test::message_of<parenlib::Failure>(
                  [] { Sets::t_of_sexp(parenlib::Sexp::of_string("(12)")); }),
              "Month.of_int_exn 13");
    // The low end shifts in the same way: position -1 becomes month number 0.
    EXPECT_EQ(test::message_of<parenlib::Failure>(
                  [] { Sets::t_of_sexp(parenlib::Sexp::of_string("(-1)")); }),
              "Month.of_int_exn 0");
}

}  // namespace
}  // namespace plinth
