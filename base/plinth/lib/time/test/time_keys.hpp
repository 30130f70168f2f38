#pragma once

// Spans, times of day, months, weekdays, dates and times as container keys: one case per type,
// checked by the ordered and the hashed container tests alike.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/month.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/time/weekday.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::test {

template <typename T>
struct key_case {
    std::vector<T> keys;         // with a repeat
    std::vector<T> ordered;      // the distinct keys in the type's order
    std::string set_sexp;        // the set's S-expression
    std::string other_set_sexp;  // another text that reads as the same set
    std::string table_key;       // the last ordered key as a hash table writes it
    std::pair<T, T> equal_pair;  // distinct values the type holds equal
};

// Calls `check(comparator, hashable, case)` once per type, under a trace naming the type.
template <typename Check>
void for_each_time_key(Check&& check) {
    const std::string epoch = parenlib::Sexp::to_string_mach(Time::sexp_of_t(Time::epoch));
    {
        SCOPED_TRACE("span: float keys, text read too; float tables");
        check(Span::comparator(), Span::hashable(),
              key_case<Span::t>{{3600.0, 1.5, 3600.0},
                                {1.5, 3600.0},
                                "(1.5 3600)",
                                "(1.5s 1h)",
                                "3600",
                                {0.0, -0.0}});
    }
    {
        SCOPED_TRACE("ofday: bare seconds, text read too; float tables");
        check(Ofday::comparator(), Ofday::hashable(),
              key_case<Ofday::t>{{43200.0, 0.0, 43200.0},
                                 {0.0, 43200.0},
                                 "(0 43200)",
                                 "(00:00:00.000000 12:00:00.000000)",
                                 "43200",
                                 {0.0, -0.0}});
    }
    {
        SCOPED_TRACE("month: positions in maps and sets, names in tables");
        using M = Month::t;
        check(Month::comparator(), Month::hashable(),
              key_case<M>{{M::Dec, M::Jan, M::Dec},
                          {M::Jan, M::Dec},
                          "(0 11)",
                          "(Jan 11)",
                          "Dec",
                          {M::Feb, M::Feb}});
    }
    {
        SCOPED_TRACE("weekday: the native integer's containers");
        check(Weekday::comparator(), Weekday::hashable(),
              key_case<Weekday::t>{{Weekday::sat, Weekday::sun, Weekday::sat},
                                   {Weekday::sun, Weekday::sat},
                                   "(0 6)",
                                   "(0 6)",
                                   "6",
                                   {Weekday::mon, Weekday::mon}});
    }
    {
        SCOPED_TRACE("date: its own forms, old record form read too");
        const auto d1 = Date::create_exn(1999, Month::t::Dec, 31);
        const auto d2 = Date::create_exn(2012, Month::t::Apr, 19);
        check(Date::comparator(), Date::hashable(),
              key_case<Date::t>{{d2, d1, d2},
                                {d1, d2},
                                "(1999-12-31 2012-04-19)",
                                "(((y 1999) (m 12) (d 31)) 2012-04-19)",
                                "2012-04-19",
                                {d1, Date::of_string("19991231")}});
    }
    {
        SCOPED_TRACE("time: float keys, its own form read too; float tables");
        check(Time::comparator(), Time::hashable(),
              key_case<Time::t>{{86400.0, 0.0, 86400.0},
                                {0.0, 86400.0},
                                "(0 86400)",
                                "(" + epoch + " 86400)",
                                "86400",
                                {0.0, -0.0}});
    }
}

}  // namespace plinth::test
