/*
 * Runs the same checks on the field traversals of three record types, through typed tests whose
 * parameter supplies two differing records, the field names in order and the index at which a
 * callback is made to fail. Callbacks log the names they are given, so comparing the log with the
 * names, their reverse or a prefix shows both the direction of a traversal and where it stopped.
 * One helper repeats a callback once per field, which lets a single test body serve records of 40,
 * 7 and 22 fields. A last test looks at the character and string fields of the stat record.
 */
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/procfs/procfs_meminfo.hpp"
#include "base/plinth/extended/lib/procfs/procfs_stat.hpp"
#include "base/plinth/extended/lib/procfs/procfs_statm.hpp"
#include "base/plinth/extended/lib/procfs/test/procfs_test_util.hpp"

namespace procfs_fields_test {

namespace Procfs = plinth_extended::Procfs;
namespace Stat = plinth_extended::Procfs::Process::Stat;
namespace Statm = plinth_extended::Procfs::Process::Statm;
namespace Field = parenlib::Slotgen::Field;
using names_t = std::vector<std::string>;

// Two records of each type whose fields all differ, and where a traversal is made to fail.
struct stat_record {
    using R = Stat::t;
    using F = Stat::Fields;
    static R sample() {
        return Stat::of_string(procfs_test::stat_line(procfs_test::stat_columns()));
    }
    static R other() {
        std::vector<std::string> c;
        // 39 columns and the command make up the 40 fields. Column i gets the number 1000 + i, so
        // no two columns are alike and a mix-up of fields shows.
        for (int i = 0; i < 39; ++i) {
            c.push_back(std::to_string(1000 + i));
        }
        // The state is a letter, so the first column's number is replaced; the next column, ppid,
        // keeps 1001.
        c[0] = "R";
        return Stat::of_string(procfs_test::stat_line(c, "1 (other)"));
    }
    static names_t names() {
        // The command comes before the state, and the process id at the head of the line is not
        // among the fields.
        return {"comm",        "state",       "ppid",        "pgrp",    "session",  "tty_nr",
                "tpgid",       "flags",       "minflt",      "cminflt", "majflt",   "cmajflt",
                "utime",       "stime",       "cutime",      "cstime",  "priority", "nice",
                "unused",      "itrealvalue", "starttime",   "vsize",   "rss",      "rlim",
                "startcode",   "endcode",     "startstack",  "kstkesp", "kstkeip",  "signal",
                "blocked",     "sigignore",   "sigcatch",    "wchan",   "nswap",    "cnswap",
                "exit_signal", "processor",   "rt_priority", "policy"};
    }
    // Counted from zero, so a forward run that fails here has logged four names.
    static constexpr std::size_t fails_at = 3;  // pgrp
};

struct statm_record {
    using R = Statm::t;
    using F = Statm::Fields;
    static R sample() { return {1, 2, 3, 4, 5, 6, 7}; }
    // The first value is 2^64, one more than an unsigned 64-bit number can hold, and the last is
    // negative; both would be damaged if a field were narrowed to that type.
    static R other() { return {Procfs::bigint("18446744073709551616"), 20, 30, 40, 50, 60, -70}; }
    static names_t names() { return {"size", "resident", "share", "text", "lib", "data", "dt"}; }
    static constexpr std::size_t fails_at = 2;  // share
};

struct meminfo_record {
    using R = Procfs::Meminfo::t;
    using F = Procfs::Meminfo::Fields;
    static R sample() {
        return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    }
    static R other() {
        // As in the statm record, the first value is 2^64 and the last is negative. The 0 in
        // second place still differs from the sample's 2, as each field must.
        return {Procfs::bigint("18446744073709551616"),
                0,
                30,
                40,
                50,
                60,
                70,
                80,
                90,
                100,
                110,
                120,
                130,
                140,
                150,
                160,
                170,
                180,
                190,
                200,
                210,
                -220};
    }
    static names_t names() {
        return {"mem_total",    "mem_free",     "buffers",      "cached",       "swap_cached",
                "active",       "inactive",     "swap_total",   "swap_free",    "dirty",
                "writeback",    "anon_pages",   "mapped",       "slab",         "page_tables",
                "nfs_unstable", "bounce",       "commit_limit", "committed_as", "vmalloc_total",
                "vmalloc_used", "vmalloc_chunk"};
    }
    static constexpr std::size_t fails_at = 16;  // bounce
};

// op(fn, fn, ...): one copy of `fn` per field of R.
template <typename Fields, typename Op, typename Fn>
decltype(auto) per_field(Op&& op, const Fn& fn) {
    return [&]<std::size_t... I>(std::index_sequence<I...>)->decltype(auto) {
        return op(((void)I, fn)...);
    }
    (std::make_index_sequence<Fields::size>{});
}

names_t reversed(names_t v) {
    return names_t(v.rbegin(), v.rend());
}
names_t prefix(const names_t& v, std::size_t n) {
    // n must not exceed v.size(); callers pass at most the number of fields.
    return names_t(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
}

// The field's value in machine form, by the field's own converter.
template <typename D, typename V>
std::string value_text(const D&, const V& v) {
    // Only the descriptor's type is used: it names the converter, so numbers, the state and the
    // command each print in their own form.
    return procfs_test::mach(std::remove_cvref_t<D>::converter_type::sexp_of(v));
}

// A type of its own, so that EXPECT_THROW does not take an exception raised by the traversal
// itself for the planned one.
class Field_failure : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

template <typename T>
class ProcfsFields : public testing::Test {};
using procfs_records = testing::Types<stat_record, statm_record, meminfo_record>;
// Each TYPED_TEST below is compiled and run once per record type, with TypeParam naming the
// record's helper struct.
TYPED_TEST_SUITE(ProcfsFields, procfs_records);

TYPED_TEST(ProcfsFields, NamesAndCallOrders) {
    using F = typename TypeParam::F;
    const names_t names = TypeParam::names();
    EXPECT_EQ(F::field_names(), names);

    names_t log;
    // Generic, because the descriptors of number, character and string fields differ in type.
    auto note = [&](const auto& d) { log.push_back(std::string(Field::name(d))); };
    per_field<F>([](auto&&... fns) { F::iter(fns...); }, note);
    EXPECT_EQ(log, names) << "iter runs forward";

    log.clear();
    // The result is in field order although the callbacks run from the last field to the first, so
    // the list and the log are checked separately.
    const names_t listed = per_field<F>([](auto&&... fns) { return F::to_list(fns...); },
                                        [&](const auto& d) {
                                            note(d);
                                            return std::string(Field::name(d));
                                        });
    EXPECT_EQ(listed, names);
    EXPECT_EQ(log, reversed(names)) << "to_list runs backward";

    log.clear();
    // map_poly takes one callback for all the fields, so per_field is not needed here.
    const names_t visited = F::map_poly([&](const auto& d) {
        note(d);
        return std::string(Field::name(d));
    });
    EXPECT_EQ(visited, names);
    EXPECT_EQ(log, reversed(names)) << "map_poly runs backward";

    // Each name is put in front of the earlier ones, so a forward run leaves them reversed: size,
    // resident, share ends as share, resident, size.
    const names_t folded = per_field<F>([](auto&&... fns) { return F::fold(names_t{}, fns...); },
                                        [](names_t acc, const auto& d) {
                                            acc.insert(acc.begin(), std::string(Field::name(d)));
                                            return acc;
                                        });
    EXPECT_EQ(folded, reversed(names)) << "fold runs forward";

    log.clear();
    const auto other = TypeParam::other();
    // Each callback returns the field's value in other, so the record that map builds from the
    // results must equal other, whatever the order of the calls.
    const auto mapped = per_field<F>([](auto&&... fns) { return F::map(fns...); },
                                     [&](const auto& d) {
                                         note(d);
                                         return Field::get(d, other);
                                     });
    EXPECT_EQ(mapped, other);
    EXPECT_EQ(log, reversed(names)) << "map runs backward";

    EXPECT_TRUE(per_field<F>([](auto&&... fns) { return F::for_all(fns...); },
                             [](const auto& d) { return !Field::setter(d).has_value(); }))
        << "no field has a setter";
}

TYPED_TEST(ProcfsFields, ForAllAndExistsStopEarly) {
    using F = typename TypeParam::F;
    const names_t names = TypeParam::names();
    struct stop_case {
        std::optional<std::size_t> odd_one;  // the field whose predicate answers differently
        bool for_all;
        std::size_t for_all_calls;
        bool exists;
        std::size_t exists_calls;
    };
    // After the odd field come the result and number of calls for for_all, then the same for
    // exists. With the odd one at index 1, for_all sees true, false and exists sees false, true,
    // so both stop after 2 calls. With no odd one, or with the last field odd, both have to visit
    // every field.
    const std::vector<stop_case> cases = {
        {0, false, 1, true, 1},
        {std::nullopt, true, names.size(), false, names.size()},
        {names.size() - 1, false, names.size(), true, names.size()},
        {1, false, 2, true, 2},
    };
    for (const stop_case& c : cases) {
        names_t log;
        auto answer = [&](bool usual) {
            // `usual` is captured by value because the returned callback outlives this call and
            // its parameter; c and log belong to the enclosing loop and outlive the callback.
            return [&, usual](const auto& d) {
                log.push_back(std::string(Field::name(d)));
                // The name just added makes log.size() - 1 the index of the current field.
                return c.odd_one && log.size() - 1 == *c.odd_one ? !usual : usual;
            };
        };
        EXPECT_EQ(per_field<F>([](auto&&... fns) { return F::for_all(fns...); }, answer(true)),
                  c.for_all);
        EXPECT_EQ(log, prefix(names, c.for_all_calls));
        log.clear();
        EXPECT_EQ(per_field<F>([](auto&&... fns) { return F::exists(fns...); }, answer(false)),
                  c.exists);
        EXPECT_EQ(log, prefix(names, c.exists_calls));
    }
}

TYPED_TEST(ProcfsFields, FailureInTheMiddle) {
    using F = typename TypeParam::F;
    const names_t names = TypeParam::names();
    const std::size_t k = TypeParam::fails_at;
    const std::string failing = names[k];
    names_t log;
    // Notes the field, then fails at `failing`.
    auto noted = [&](const auto& d) {
        // Logged before the throw, so the failing field is the last name in the log and a forward
        // run leaves k + 1 names: size, resident, share for statm, where k is 2.
        log.push_back(std::string(Field::name(d)));
        if (Field::name(d) == failing) {
            throw Field_failure(failing);
        }
    };
    EXPECT_THROW(per_field<F>([](auto&&... fns) { F::iter(fns...); }, noted), Field_failure);
    EXPECT_EQ(log, prefix(names, k + 1)) << "iter";

    log.clear();
    EXPECT_THROW(per_field<F>([](auto&&... fns) { return F::fold(0, fns...); },
                              [&](int acc, const auto& d) {
                                  noted(d);
                                  return acc + 1;
                              }),
                 Field_failure);
    EXPECT_EQ(log, prefix(names, k + 1)) << "fold";

    log.clear();
    const auto sample = TypeParam::sample();
    EXPECT_THROW(per_field<F>([](auto&&... fns) { return F::map(fns...); },
                              [&](const auto& d) {
                                  noted(d);
                                  return Field::get(d, sample);
                              }),
                 Field_failure);
    // Since map runs backward, the log goes from the last field down to the failing one: dt, data,
    // lib, text, share for statm.
    EXPECT_EQ(log, reversed(names_t(names.begin() + static_cast<std::ptrdiff_t>(k), names.end())))
        << "map";

    // to_list fails in the function of the first field, the last to run.
    log.clear();
    // Still unset afterwards only if the exception escapes before the assignment, which shows that
    // no partial list is returned.
    std::optional<std::vector<int>> listed;
    EXPECT_THROW(listed = per_field<F>([](auto&&... fns) { return F::to_list(fns...); },
                                       [&](const auto& d) {
                                           log.push_back(std::string(Field::name(d)));
                                           if (Field::name(d) == names.front()) {
                                               throw Field_failure(names.front());
                                           }
                                           return 0;
                                       }),
                 Field_failure);
    EXPECT_EQ(log, reversed(names)) << "to_list";
    EXPECT_FALSE(listed.has_value());

    log.clear();
    // Direct callbacks also receive the record and the field's value, which the logging does not
    // need.
    EXPECT_THROW(per_field<F>([&](auto&&... fns) { F::Direct::iter(sample, fns...); },
                              [&](const auto& d, const auto&, const auto&) { noted(d); }),
                 Field_failure);
    EXPECT_EQ(log, prefix(names, k + 1)) << "Direct.iter";
}

TYPED_TEST(ProcfsFields, Construction) {
    using F = typename TypeParam::F;
    using R = typename TypeParam::R;
    const names_t names = TypeParam::names();
    const R other = TypeParam::other();
    const R made = [&]<std::size_t... I>(std::index_sequence<I...>) {
        // Expands to one argument per field in field order, so create is called with field 0 of
        // other, field 1 of other and so on.
        return F::create(Field::get(F::template field<I>, other)...);
    }
    (std::make_index_sequence<F::size>{});
    EXPECT_EQ(made, other);

    // Each field's function puts its name in front of the accumulator and returns a producer
    // that reads the field from the input.
    names_t produced;
    // Names the field whose producer is to throw. While it is unset no producer throws, because an
    // empty optional does not equal any name.
    std::optional<std::string> failing_producer;
    // make_creator returns a pair: the creator, which runs the producers on an input to build a
    // record, and the final accumulator.
    auto [creator, names_seen] =
        per_field<F>([](auto&&... fns) { return F::make_creator(names_t{}, fns...); },
                     [&](const auto& d, names_t acc) {
                         acc.insert(acc.begin(), std::string(Field::name(d)));
                         // The producer runs after this function has returned, so it keeps its own
                         // copy of d. The two locals are captured by reference, so a
                         // failing_producer set later takes effect in a creator that already
                         // exists.
                         auto producer = [&produced, &failing_producer, d](const R& input) {
                             produced.push_back(std::string(Field::name(d)));
                             if (failing_producer == Field::name(d)) {
                                 throw Field_failure(*failing_producer);
                             }
                             return Field::get(d, input);
                         };
                         return std::pair{producer, std::move(acc)};
                     });
    EXPECT_EQ(names_seen, reversed(names)) << "make_creator threads forward";
    EXPECT_TRUE(produced.empty()) << "no producer runs before the creator is called";
    EXPECT_EQ(creator(other), other);
    EXPECT_EQ(creator(TypeParam::sample()), TypeParam::sample());
    // The creator has been called twice, and each call must run every producer once in field
    // order.
    names_t twice = names;
    twice.insert(twice.end(), names.begin(), names.end());
    EXPECT_EQ(produced, twice);

    produced.clear();
    failing_producer = names[TypeParam::fails_at];
    EXPECT_THROW(creator(other), Field_failure);
    // Producers run forward and stop at the one that throws, so its name is the last one noted.
    EXPECT_EQ(produced, prefix(names, TypeParam::fails_at + 1));
    produced.clear();
    failing_producer.reset();
    EXPECT_EQ(creator(other), other) << "a failed call leaves the creator as it was";
    EXPECT_EQ(produced, names);

    // A function that fails stops make_creator: the later fields' functions never run.
    names_t called;
    EXPECT_THROW(per_field<F>([](auto&&... fns) { return F::make_creator(0, fns...); },
                              [&](const auto& d, int acc) {
                                  called.push_back(std::string(Field::name(d)));
                                  // The name just added makes called.size() - 1 the current index,
                                  // so with fails_at 2 the third call throws.
                                  if (called.size() - 1 == TypeParam::fails_at) {
                                      throw Field_failure("maker");
                                  }
                                  // The throw means no creator comes out of this call, so these
                                  // producers are never run.
                                  return std::pair{[](const R&) { return 0; }, acc + 1};
                              }),
                 Field_failure);
    EXPECT_EQ(called, prefix(names, TypeParam::fails_at + 1));

    // Functions that return the accumulator they were given keep the initial one.
    const auto kept = per_field<F>(
        [](auto&&... fns) { return F::make_creator(std::string("initial"), fns...); },
        [](const auto& d, std::string acc) {
            return std::pair{[d](const R& input) { return Field::get(d, input); }, acc};
        });
    EXPECT_EQ(kept.second, "initial");
}

TYPED_TEST(ProcfsFields, UpdatersLeaveTheOriginal) {
    using F = typename TypeParam::F;
    using R = typename TypeParam::R;
    const R sample = TypeParam::sample();
    const R copy = sample;
    const R other = TypeParam::other();
    const auto pairs = [](const R& r) {
        return parenlib::Sexp::items_t(parenlib::sexp_of(r).items());
    };
    // Position of the current field. As iter runs forward, it is also the position of the field's
    // pair in the s-expression.
    std::size_t index = 0;
    per_field<F>([](auto&&... fns) { F::iter(fns...); },
                 [&](const auto& d) {
                     // fset returns a changed copy; the comparison with copy after the loop shows
                     // that sample was left alone.
                     const R updated = Field::fset(d, sample, Field::get(d, other));
                     EXPECT_EQ(Field::get(d, updated), Field::get(d, other)) << Field::name(d);
                     const auto got = pairs(updated);
                     const auto before = pairs(sample);
                     for (std::size_t i = 0; i < got.size(); ++i) {
                         // The pair at index must have changed and all the others must be equal,
                         // so the comparison has to be false exactly when i is index. This relies
                         // on sample and other differing in every field.
                         EXPECT_EQ(got[i] == before[i], i != index) << Field::name(d) << " " << i;
                     }
                     EXPECT_EQ(Field::fset(d, sample, Field::get(d, sample)), sample);
                     ++index;
                 });
    EXPECT_EQ(sample, copy);
    // All the updaters, last field first, with the other record's values give that record.
    const auto rebuilt = [&]<std::size_t... I>(std::index_sequence<I...>) {
        R r = sample;
        ((r = Field::fset(F::template field<F::size - 1 - I>, r,
                          Field::get(F::template field<F::size - 1 - I>, other))),
         ...);
        return r;
    }
    (std::make_index_sequence<F::size>{});
    EXPECT_EQ(rebuilt, other);
}

TYPED_TEST(ProcfsFields, DirectAndOnRecord) {
    using F = typename TypeParam::F;
    using R = typename TypeParam::R;
    // The two names stand for one type, so a check made through either holds for both.
    static_assert(std::is_same_v<typename F::Direct, typename F::On_record>);
    const R sample = TypeParam::sample();
    // What each field's pair shows, as "name value".
    names_t expected;
    // The expected lines come from the record's own s-expression, so the traversal is compared
    // with the converter and no second table is needed. The first line for statm is "size 1".
    const parenlib::Sexp::t form = parenlib::sexp_of(sample);
    for (const parenlib::Sexp::t& p : form.items()) {
        expected.push_back(p.items()[0].text() + " " + procfs_test::mach(p.items()[1]));
    }
    names_t seen;
    per_field<F>([&](auto&&... fns) { F::Direct::iter(sample, fns...); },
                 [&](const auto& d, const R& r, const auto& value) {
                     // Addresses are compared, not contents: the callback must be handed the
                     // caller's record and not a copy.
                     EXPECT_EQ(&r, &sample);
                     EXPECT_EQ(&value, &Field::get(d, sample)) << "the record's own value";
                     seen.push_back(std::string(Field::name(d)) + " " + value_text(d, value));
                 });
    EXPECT_EQ(seen, expected);
    // The callback of fold gets the accumulator first, then the descriptor, the record and the
    // value. Appending keeps the lines in the order of the visits, so equality with expected also
    // proves a forward run.
    auto fold_with = [&](auto&&... fns) { return F::On_record::fold(sample, names_t{}, fns...); };
    const names_t folded =
        per_field<F>(fold_with, [&](names_t acc, const auto& d, const R& r, const auto& value) {
            EXPECT_EQ(&r, &sample);
            acc.push_back(std::string(Field::name(d)) + " " + value_text(d, value));
            return acc;
        });
    EXPECT_EQ(folded, expected);
    const names_t direct =
        per_field<F>([&](auto&&... fns) { return F::Direct::fold(sample, names_t{}, fns...); },
                     [&](names_t acc, const auto& d, const R&, const auto& value) {
                         acc.push_back(std::string(Field::name(d)) + " " + value_text(d, value));
                         return acc;
                     });
    EXPECT_EQ(direct, expected);
}

TEST(ProcfsFieldsStat, DirectHandsTheStateAndCommand) {
    const Stat::t s = stat_record::sample();
    // Both start unset, so the comparisons at the end fail if no field of that type is ever
    // visited.
    std::optional<char> state;
    std::optional<std::string> comm;
    per_field<Stat::Fields>(
        [&](auto&&... fns) { Stat::Fields::On_record::iter(s, fns...); },
        [&](const auto& d, const Stat::t&, const auto& value) {
            // Decided at compile time, because the callback is compiled separately for each type
            // of value and an assignment that does not fit must be left out. Number fields take
            // neither branch.
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, char>) {
                state = value;
            } else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>,
                                                std::string>) {
                comm = value;
            }
            (void)d;
        });
    EXPECT_EQ(state, 'S');
    EXPECT_EQ(comm, "bash");
}

}  // namespace procfs_fields_test
