/*
 * Checks how a process stat record is written as an S-expression and read back, down to the exact
 * failure texts. Inputs start from the pairs of one worked record, with some dropped or appended,
 * and go through read_outcome. That helper reads the input, writes the record out again and gives
 * just the pairs that differ from the worked ones, or the failure as text. The tests cover the
 * written form, changed field values, rejected inputs, and reading with extra fields allowed.
 */
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/procfs/procfs_stat.hpp"
#include "base/plinth/extended/lib/procfs/test/procfs_test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/reader.hpp"

namespace procfs_stat_sexp_test {

namespace Stat = plinth_extended::Procfs::Process::Stat;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using procfs_test::mach;
using procfs_test::stat_columns;
using procfs_test::stat_line;
using Sexp = parenlib::Sexp::t;
using Items = parenlib::Sexp::items_t;

Stat::t worked() {
    return Stat::of_string(stat_line(stat_columns()));
}

Items worked_pairs() {
    return Stat::sexp_of_t(worked()).items();
}

Sexp pair(const std::string& name, const Sexp& value) {
    return list({atom(name), value});
}

// The worked pairs without those named in `drop`, then `extra` appended.
Sexp pairs_without(const std::vector<std::string>& drop, const Items& extra = {}) {
    // Names must match exactly, and a name in `drop` that no pair carries is passed over silently,
    // so a misspelt one leaves the input complete.
    Items items;
    for (const Sexp& p : worked_pairs()) {
        const std::string& name = p.items()[0].text();
        if (std::find(drop.begin(), drop.end(), name) == drop.end()) {
            items.push_back(p);
        }
    }
    // Extras go last, so an added name that is already present is the repeat, not the first
    // occurrence.
    items.insert(items.end(), extra.begin(), extra.end());
    return list(items);
}

Sexp with_pairs(const Items& extra) {
    return pairs_without({}, extra);
}

// The read record's pairs that differ from the worked record's, or the failure.
std::string read_outcome(const Sexp& input) {
    const Items base = worked_pairs();
    std::string out;
    // Passing `input` on lets raised_text recognise that very node and write it as <input>; an
    // error on an inner node shows that node's own text instead.
    const std::string failure = procfs_test::raised_text(
        [&] {
            const Items got = Stat::sexp_of_t(Stat::t_of_sexp(input)).items();
            Items changed;
            // Comparing by position works because sexp_of_t writes the fields in a fixed order,
            // whatever the order of the input pairs. An unchanged record gives "()", and one read
            // with pgrp 0 gives "((pgrp 0))".
            for (std::size_t i = 0; i < got.size(); ++i) {
                if (got[i] != base[i]) {
                    changed.push_back(got[i]);
                }
            }
            out = mach(list(changed));
        },
        input);
    return failure == "no exception" ? out : failure;
}

// Fits failures raised on the whole record, as the text ends in <input>. Errors on a single
// element or value name that node, so the cases spell them out.
std::string failure_text(const std::string& message) {
    return "Of_sexp_error (Failure\"procfs.Process.Stat.t_of_sexp: " + message + "\") on <input>";
}

TEST(ProcfsStatSexp, WorkedForm) {
    EXPECT_EQ(mach(Stat::sexp_of_t(worked())), procfs_test::worked_stat_form);
    EXPECT_EQ(Stat::t_of_sexp(Stat::sexp_of_t(worked())), worked());
    EXPECT_EQ(Stat::t_of_sexp(parenlib::Sexp::of_string(procfs_test::worked_stat_form)), worked());
    // Reversal puts policy first and comm last; equality with the worked record shows that fields
    // are found by name, not by position.
    Items reversed = worked_pairs();
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(Stat::t_of_sexp(list(reversed)), worked());
}

TEST(ProcfsStatSexp, ValueForms) {
    struct form_case {
        std::string name;
        Stat::t record;
        std::string expected_pair;
    };
    Stat::t base = worked();
    auto changed = [&](auto update) {
        Stat::t r = base;
        update(r);
        return r;
    };
    // An absent ppid is still written, as "(ppid())", and a present one sits in its own list,
    // "(ppid(1))", while pgrp is a bare number. The comm cases show atoms that need quotes: empty,
    // or holding a blank, a parenthesis or a semicolon.
    const std::vector<form_case> cases = {
        {"absent ppid", changed([](Stat::t& r) { r.ppid.reset(); }), "(ppid())"},
        {"ppid 1", changed([](Stat::t& r) { r.ppid = 1; }), "(ppid(1))"},
        {"pgrp 0", changed([](Stat::t& r) { r.pgrp = 0; }), "(pgrp 0)"},
        {"state R", changed([](Stat::t& r) { r.state = 'R'; }), "(state R)"},
        {"empty comm", changed([](Stat::t& r) { r.comm = ""; }), "(comm\"\")"},
        {"comm with a blank", changed([](Stat::t& r) { r.comm = "a b"; }), "(comm\"a b\")"},
        {"comm with a parenthesis", changed([](Stat::t& r) { r.comm = "a)"; }), "(comm\"a)\")"},
        {"comm with a semicolon", changed([](Stat::t& r) { r.comm = "a;"; }), "(comm\"a;\")"},
        {"tpgid -1", changed([](Stat::t& r) { r.tpgid = -1; }), "(tpgid -1)"},
        {"priority -100", changed([](Stat::t& r) { r.priority = -100; }), "(priority -100)"},
        {"rlim 2^64-1", changed([](Stat::t& r) {
             // 2^64-1 does not fit in int64_t, so the value is built from its decimal text.
             r.rlim = plinth_extended::Procfs::bigint("18446744073709551615");
         }),
         "(rlim 18446744073709551615)"},
    };
    for (const form_case& c : cases) {
        const std::string form = mach(Stat::sexp_of_t(c.record));
        EXPECT_NE(form.find(c.expected_pair), std::string::npos) << c.name << ": " << form;
        EXPECT_EQ(Stat::t_of_sexp(Stat::sexp_of_t(c.record)), c.record) << c.name;
    }
    const Items items = Stat::sexp_of_t(base).items();
    // Stops the test before index 18 is used if the count is off. The 40 fields are comm plus the
    // 39 columns of the shared stat line.
    ASSERT_EQ(items.size(), 40U);
    EXPECT_EQ(mach(items[18]), "(unused 1)");
}

TEST(ProcfsStatSexp, ReaderFailures) {
    // Listed in field order, as the empty list must report them. ppid is among them: its value may
    // be (), but its pair must be present.
    const std::string all_names =
        "comm state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime "
        "stime cutime cstime priority nice unused itrealvalue starttime vsize rss rlim startcode "
        "endcode startstack kstkesp kstkeip signal blocked sigignore sigcatch wchan nswap cnswap "
        "exit_signal processor rt_priority policy";
    const Sexp comm_again = pair("comm", atom("zsh"));
    const Sexp utime_again = pair("utime", atom("1"));
    const Sexp foo = pair("foo", atom("1"));
    const Sexp state_ab = pair("state", atom("ab"));
    const Sexp triple = list({atom("comm"), atom("a"), atom("b")});
    // Ends in " on " because the error points at the malformed element, not at the whole input;
    // each case appends that element's form, such as "(comm a b)".
    const std::string only_pairs =
        "(Failure\"procfs.Process.Stat.t_of_sexp: record conversion: only pairs expected, their "
        "first element must be an atom\") on ";
    const std::string char_error =
        "Of_sexp_error (Failure\"char_of_sexp: atom string must contain one character only\") "
        "on ab";
    struct read_case {
        std::string name;
        Sexp input;
        std::string expected;
    };
    // Five faults in one input: a bad state value, no rss, a repeated comm, the extra foo and a
    // three-element entry. The state error is expected, since values are converted as their pairs
    // are met. In malformed_first the triple precedes the same bad state, so the triple is
    // reported.
    Items state_first = {state_ab};
    const Sexp without_state = pairs_without({"state", "rss"});
    for (const Sexp& p : without_state.items()) {
        state_first.push_back(p);
    }
    state_first.push_back(comm_again);
    state_first.push_back(foo);
    state_first.push_back(triple);
    Items malformed_first = {triple, state_ab};
    // Once the elements are read, duplicates are reported before extras, and extras before missing
    // fields. "repeat never read" gives state a second value, (), that would fail conversion, yet
    // the duplicate is what is reported. A lone "(comm)" counts as an extra field although comm is
    // a field name. pgrp accepts 0 and rejects -1, while ppid rejects 0.
    const std::vector<read_case> cases = {
        {"atom", atom("x"),
         "Of_sexp_error (Failure\"procfs.Process.Stat.t_of_sexp: list instead of atom for "
         "record expected\") on <input>"},
        {"empty list", list({}),
         failure_text("the following record elements were undefined: " + all_names)},
        {"duplicate", with_pairs({comm_again}), failure_text("duplicate fields: comm")},
        {"triplicate", with_pairs({comm_again, comm_again}),
         failure_text("duplicate fields: comm comm")},
        {"duplicates in order met", with_pairs({utime_again, comm_again}),
         failure_text("duplicate fields: utime comm")},
        {"repeat never read", with_pairs({pair("state", list({}))}),
         failure_text("duplicate fields: state")},
        {"missing rss", pairs_without({"rss"}),
         failure_text("the following record elements were undefined: rss")},
        {"missing in field order", pairs_without({"rss", "comm"}, {pair("comm", atom("x"))}),
         failure_text("the following record elements were undefined: rss")},
        {"missing two", pairs_without({"rss", "comm"}),
         failure_text("the following record elements were undefined: comm rss")},
        {"extra", with_pairs({foo}), failure_text("extra fields: foo")},
        {"extra twice", with_pairs({foo, foo}), failure_text("extra fields: foo foo")},
        {"duplicate over extra", with_pairs({foo, comm_again}),
         failure_text("duplicate fields: comm")},
        {"extra over missing", pairs_without({"rss"}, {foo}), failure_text("extra fields: foo")},
        {"one-element entry", with_pairs({list({atom("comm")})}),
         failure_text("extra fields: comm")},
        {"case-sensitive", with_pairs({pair("Comm", atom("x"))}),
         failure_text("extra fields: Comm")},
        {"triple", with_pairs({triple}), "Of_sexp_error " + only_pairs + "(comm a b)"},
        {"atom element", with_pairs({atom("comm")}), "Of_sexp_error " + only_pairs + "comm"},
        {"empty element", with_pairs({list({})}), "Of_sexp_error " + only_pairs + "()"},
        {"list head", with_pairs({list({list({atom("comm")}), atom("a")})}),
         "Of_sexp_error " + only_pairs + "((comm)a)"},
        {"value error first", list(state_first), char_error},
        {"malformed before value error", list(malformed_first),
         "Of_sexp_error " + only_pairs + "(comm a b)"},
        {"empty state", pairs_without({"state"}, {pair("state", atom(""))}),
         "Of_sexp_error (Failure\"char_of_sexp: atom string must contain one character only\") "
         "on \"\""},
        {"state list", pairs_without({"state"}, {pair("state", list({}))}),
         "Of_sexp_error (Failure\"char_of_sexp: atom needed\") on ()"},
        {"comm list", pairs_without({"comm"}, {pair("comm", list({}))}),
         "Of_sexp_error (Failure\"string_of_sexp: atom needed\") on ()"},
        {"empty comm", pairs_without({"comm"}, {pair("comm", atom(""))}), "((comm\"\"))"},
        {"int field", pairs_without({"tpgid"}, {pair("tpgid", atom("1.5"))}),
         "Of_sexp_error (Failure\"int_of_sexp: (Failure int_of_string)\") on 1.5"},
        {"bigint field", pairs_without({"utime"}, {pair("utime", list({}))}),
         "Of_sexp_error (Failure\"big_int_of_sexp: atom needed\") on ()"},
        {"pgrp 0", pairs_without({"pgrp"}, {pair("pgrp", atom("0"))}), "((pgrp 0))"},
        {"pgrp -1", pairs_without({"pgrp"}, {pair("pgrp", atom("-1"))}),
         "Of_sexp_error (pid.Pid_must_be_positive -1) on -1"},
        {"pgrp list", pairs_without({"pgrp"}, {pair("pgrp", list({}))}),
         "Of_sexp_error (Failure\"int_of_sexp: atom needed\") on ()"},
        {"ppid ()", pairs_without({"ppid"}, {pair("ppid", list({}))}), "((ppid()))"},
        {"ppid none", pairs_without({"ppid"}, {pair("ppid", atom("none"))}), "((ppid()))"},
        {"ppid (1)", pairs_without({"ppid"}, {pair("ppid", list({atom("1")}))}), "((ppid(1)))"},
        {"ppid (some 1)", pairs_without({"ppid"}, {pair("ppid", list({atom("some"), atom("1")}))}),
         "((ppid(1)))"},
        {"ppid (0)", pairs_without({"ppid"}, {pair("ppid", list({atom("0")}))}),
         "Of_sexp_error (pid.Pid_must_be_positive 0) on 0"},
        {"ppid atom", pairs_without({"ppid"}, {pair("ppid", atom("1"))}),
         "Of_sexp_error (Failure\"option_of_sexp: only none can be atom\") on 1"},
        {"ppid (1 2)", pairs_without({"ppid"}, {pair("ppid", list({atom("1"), atom("2")}))}),
         "Of_sexp_error (Failure\"option_of_sexp: list must represent optional value\") on (1 "
         "2)"},
    };
    for (const read_case& c : cases) {
        EXPECT_EQ(read_outcome(c.input), c.expected) << c.name;
    }
}

TEST(ProcfsStatSexp, ExtraFieldsUnchecked) {
    // Declared ahead of the reads so that all four run with extra fields allowed.
    const parenlib::Conv::Extra_fields_allowed unchecked;
    EXPECT_EQ(read_outcome(with_pairs({pair("foo", atom("1"))})), "()");
    EXPECT_EQ(read_outcome(with_pairs({list({atom("comm")})})), "()");
    // The one-element entry is tolerated but does not supply comm, so the field still counts as
    // missing. Duplicates also stay an error in this mode, as the next check shows.
    EXPECT_EQ(read_outcome(pairs_without({"comm"}, {list({atom("comm")})})),
              failure_text("the following record elements were undefined: comm"));
    EXPECT_EQ(read_outcome(with_pairs({pair("foo", atom("1")), pair("comm", atom("x"))})),
              failure_text("duplicate fields: comm"));
}

}  // namespace procfs_stat_sexp_test
