/*
 * Checks how alert messages and the alert record around them are written as s-expressions, read
 * back and rendered as text. A table of messages goes through both conversions, first alone and
 * then wrapped in a sample alert with fixed surrounding fields. The later tests cover the
 * lower-case-first spellings, the exact refusal messages, and the record reader's handling of
 * missing and extra fields. Refusal messages carry the name of the reader that failed, so they
 * also pin which nested reader reports a fault.
 */
#include "domain/control/live_alert_type.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

namespace A = tolvar::Live_alert_type;

std::string alert_mach(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string_mach(s);
}

// Wraps a message in an alert whose other fields are constant, so two samples differ only by their
// message. The time has a fraction of a quarter, which binary floating point holds exactly.
A::alert alert_sample(A::msg m) {
    return A::alert{1'700'000'000.25,    "topic",         "source",
                    A::priority::Medium, A::dest::Trader, std::move(m)};
}

TEST(Live_alert_type, MessagesWrittenReadAndRendered) {
    const A::Slow::msg slow{"A", "B", {{"C", 1.0}, {"D", 2.0}}};
    struct row {
        A::msg m;
        std::string sexp;
        std::string text;
    };
    // The rendered text loses detail that the s-expression keeps: Slow shows the names C and D but
    // not their 1s and 2s, and both heartbeat messages read "heartbeat". An Arb kind is rendered
    // by its own name, the other kinds by a lower-case word. The newline in Plain is escaped and
    // quoted in the s-expression but left raw in the text.
    const std::vector<row> rows = {
        {A::Msg::Pts{{A::Pts::Arb{"X"}, "Y"}}, "(Pts((kind(Arb X))(text Y)))", "X: Y"},
        {A::Msg::Pts{{A::Pts::System{}, "up"}}, "(Pts((kind System)(text up)))", "system: up"},
        {A::Msg::Pts{{A::Pts::Signoff{}, "bye"}}, "(Pts((kind Signoff)(text bye)))",
         "signoff: bye"},
        {A::Msg::Pts_heartbeat{}, "(Pts_heartbeat Heartbeat_v0)", "heartbeat"},
        {A::Msg::Slow{slow}, "(Slow((who A)(what B)(which((C 1s)(D 2s)))))", "A: B [C, D]"},
        {A::Msg::Slow{{"A", "B", {}}}, "(Slow((who A)(what B)(which())))", "A: B []"},
        {A::Msg::Plain{"p\nq"}, "(Plain\"p\\nq\")", "p\nq"},
        {A::Msg::Shutdown{"s"}, "(Shutdown s)", "s"},
        {A::Msg::Foe{"f"}, "(Foe f)", "f"},
        {A::Msg::Heartbeat{}, "Heartbeat", "heartbeat"},
    };
    for (const row& r : rows) {
        const parenlib::Sexp::t s = A::sexp_of_msg(r.m);
        EXPECT_EQ(alert_mach(s), r.sexp);
        EXPECT_EQ(A::msg_of_sexp(s), r.m);
        EXPECT_EQ(A::string_of_msg(r.m), r.text);
        const A::alert a = alert_sample(r.m);
        // The record is compared as a whole, so this also covers the time, priority and dest
        // fields on every row.
        EXPECT_EQ(A::alert_of_sexp(A::sexp_of_alert(a)), a);
    }
    const parenlib::Sexp::t a = A::sexp_of_alert(alert_sample(A::Msg::Heartbeat{}));
    // The indices below depend on the written field order, so the count is asserted first; a
    // shorter list would otherwise be read past its end.
    ASSERT_EQ(a.items().size(), 6u);
    EXPECT_EQ(alert_mach(a.items()[1]), "(topic topic)");
    EXPECT_EQ(alert_mach(a.items()[3]), "(priority Medium)");
    EXPECT_EQ(alert_mach(a.items()[4]), "(dest Trader)");
    EXPECT_EQ(a.items()[0].items()[1].items().size(), 2u);  // the time as two atoms
}

TEST(Live_alert_type, LowerCaseFirstNames) {
    EXPECT_EQ(A::priority_of_sexp(parenlib::Sexp::atom("info")), A::priority::Info);
    EXPECT_EQ(A::dest_of_sexp(parenlib::Sexp::atom("systems")), A::dest::Systems);
    EXPECT_EQ(A::Pts::msg_type_of_sexp(parenlib::Sexp::atom("signoff")),
              A::Pts::msg_type{A::Pts::Signoff{}});
    EXPECT_EQ(A::Pts::heartbeat_of_sexp(parenlib::Sexp::atom("heartbeat_v0")),
              A::Pts::heartbeat::Heartbeat_v0);
    EXPECT_EQ(A::msg_of_sexp(parenlib::Sexp::atom("heartbeat")), A::msg{A::Msg::Heartbeat{}});
    // The relaxed first letter holds at each level: both the outer tag pts and the nested kind arb
    // are accepted in lower case.
    EXPECT_EQ(A::msg_of_sexp(parenlib::Sexp::of_string("(pts ((kind (arb n)) (text t)))")),
              (A::msg{A::Msg::Pts{{A::Pts::Arb{"n"}, "t"}}}));
}

TEST(Live_alert_type, Refusals) {
    // Parses the text, reads it as a message and returns the text of the resulting conversion
    // error.
    auto msg = [](const char* text) {
        return plinth::test::of_sexp_message(
            [&] { A::msg_of_sexp(parenlib::Sexp::of_string(text)); });
    };
    const std::string loc = "live_alert_type.msg_of_sexp: ";
    EXPECT_EQ(msg("HEARTBEAT"), loc + "unexpected sum tag");
    EXPECT_EQ(msg("Pts"), loc + "sum tag must be a structured value");
    // A constructor with one argument has three ways to fail: written as a bare atom it "must be a
    // structured value", while a list with none or with two arguments has the wrong number.
    EXPECT_EQ(msg("(Plain)"), loc + "sum tag \"Plain\" has incorrect number of arguments");
    EXPECT_EQ(msg("(Plain a b)"), loc + "sum tag \"Plain\" has incorrect number of arguments");
    EXPECT_EQ(msg("(Heartbeat)"), loc + "sum tag does not take arguments");
    EXPECT_EQ(msg("()"), loc + "the empty list is an invalid sum");
    EXPECT_EQ(msg("((Plain) x)"), loc + "a nested list is an invalid sum");
    // From here the outer tag is right and the fault lies in an argument, so the message names the
    // inner reader and not msg_of_sexp.
    EXPECT_EQ(msg("(Plain (x))"), "string_of_sexp: atom needed");
    EXPECT_EQ(msg("(Pts ((kind Arb) (text t)))"),
              "live_alert_type.Pts.msg_type_of_sexp: sum tag must be a structured value");
    // The entry (c 1s 2) has three items where a name and a span are expected; the pair is checked
    // by the Slow record's own reader, hence its name in the message.
    EXPECT_EQ(msg("(Slow ((who a) (what b) (which ((c 1s 2)))))"),
              "live_alert_type.Slow.msg_of_sexp: tuple of size 2 expected");
    EXPECT_EQ(msg("(Slow ((who a) (what b) (which x)))"), "list_of_sexp: list needed");
    EXPECT_EQ(
        plinth::test::of_sexp_message([] { A::priority_of_sexp(parenlib::Sexp::atom("INFO")); }),
        "live_alert_type.priority_of_sexp: unexpected sum tag");
    EXPECT_EQ(plinth::test::of_sexp_message([] { A::dest_of_sexp(parenlib::Sexp::atom("ALL")); }),
              "live_alert_type.dest_of_sexp: unexpected sum tag");
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { A::Pts::heartbeat_of_sexp(parenlib::Sexp::atom("HEARTBEAT_V0")); }),
              "live_alert_type.Pts.heartbeat_of_sexp: unexpected sum tag");
}

TEST(Live_alert_type, AlertRecordChecks) {
    const parenlib::Sexp::t full = A::sexp_of_alert(alert_sample(A::Msg::Heartbeat{}));
    parenlib::Sexp::items_t fields = full.items();
    // The message is the last field written, so dropping the last item leaves a record that lacks
    // only msg.
    fields.pop_back();
    const parenlib::Sexp::t without_msg = parenlib::Sexp::list(fields);
    EXPECT_EQ(plinth::test::of_sexp_message([&] { A::alert_of_sexp(without_msg); }),
              "live_alert_type.alert_of_sexp: the following record elements were undefined: msg");
    // Starts again from the complete field list, so the unknown field is the only fault in this
    // record.
    fields = full.items();
    fields.push_back(parenlib::Sexp::of_string("(colour red)"));
    const parenlib::Sexp::t extra = parenlib::Sexp::list(fields);
    EXPECT_EQ(plinth::test::of_sexp_message([&] { A::alert_of_sexp(extra); }),
              "live_alert_type.alert_of_sexp: extra fields: colour");
    {
        // While this object is alive the same record is accepted and the colour field is dropped,
        // leaving a value equal to the sample. The block keeps the allowance from reaching the
        // check after it.
        parenlib::Conv::Extra_fields_allowed allowed;
        EXPECT_EQ(A::alert_of_sexp(extra), alert_sample(A::Msg::Heartbeat{}));
    }
    EXPECT_EQ(plinth::test::of_sexp_message([] { A::alert_of_sexp(parenlib::Sexp::atom("x")); }),
              "live_alert_type.alert_of_sexp: list instead of atom for record expected");
}

}  // namespace
