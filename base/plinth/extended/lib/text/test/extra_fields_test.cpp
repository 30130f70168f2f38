/*
 * Checks a wrapper that reads a record while accepting unknown fields and lists the names its
 * writer does not give back. Each description struct supplies the reader and writer that Make
 * wraps, and the variants differ in what they write or when the reader returns. While a wrapped
 * read runs, the derived reader's refusal of extra fields is suspended. The later tests make sure
 * this ends with the read, even a failed one, and does not spread to plain reads on other threads.
 */
#include "base/plinth/extended/lib/text/extra_fields.hpp"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace extra_fields_test {

// A record with fields a and b; b is left out when absent, so an input (b ...) that the writer
// drops shows up among the extra fields.
struct ab {
    int64_t a = 0;
    std::optional<int64_t> b;
    bool operator==(const ab&) const = default;
};
constexpr auto describe(parenlib::tag<ab>) {
    // The name given here starts the reader's error messages, so the expected texts below depend
    // on it.
    return parenlib::record<ab>("extra_fields_test.ab", parenlib::field("a", &ab::a),
                                parenlib::field("b", &ab::b).sexp_option());
}

struct ab_description {
    using t = ab;
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::derived_of_sexp<ab>(s); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return parenlib::derived_sexp_of(x); }
};

struct int_description {
    using t = int64_t;
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::int_of_sexp(s); }
    // Writes an atom and not a list of fields, which is what makes the wrapper raise
    // Not_a_record_type.
    static parenlib::Sexp::t sexp_of_t(t x) { return parenlib::Conv::sexp_of_int(x); }
};

// Reads b but never writes it.
struct a_only_description {
    using t = ab;
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::derived_of_sexp<ab>(s); }
    static parenlib::Sexp::t sexp_of_t(const t& x) {
        return parenlib::Sexp::list(
            {parenlib::Sexp::list({parenlib::Sexp::atom("a"), parenlib::Conv::sexp_of_int(x.a)})});
    }
};

// Its reader waits inside the allowance until `release` names the reading thread's `me`.
struct held_description {
    using t = ab;
    // Counts readers that have entered and is not lowered when they leave, so the test resets it
    // for each round.
    static inline std::atomic<int> inside{0};
    static inline std::atomic<int> release{0};
    // One value per thread, so two threads can share this type and still be released separately.
    // The test numbers its readers 1 and 2, so a release of 0 holds both.
    static inline thread_local int me = 0;
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        // Counted before the wait, so that the test can tell when both readers are inside.
        ++inside;
        while (release.load() != me) {
            std::this_thread::yield();
        }
        return parenlib::derived_of_sexp<ab>(s);
    }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return parenlib::derived_sexp_of(x); }
};

using With_extra = plinth_extended::Extra_fields::Make<ab_description>;
using Not_a_record_type = plinth_extended::Extra_fields::Not_a_record_type;

parenlib::Sexp::t A(const char* text) {
    return parenlib::Sexp::atom(text);
}
parenlib::Sexp::t L(std::initializer_list<parenlib::Sexp::t> items) {
    return parenlib::Sexp::list(items);
}
parenlib::Sexp::t field(const char* name, const char* value) {
    return L({A(name), A(value)});
}

// The message of the conversion failure `f` raises, or "" when it raises none.
template <typename F>
std::string conv_message(F&& f) {
    // Only conversion errors are caught; another exception goes on to the test. inner() gives the
    // wrapped cause, so the texts compared start with its name, such as Failure.
    try {
        f();
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        return parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e.inner()));
    }
    return "";
}

TEST(ExtraFields, UnknownNamesAreKeptAndNotWritten) {
    const With_extra::t r =
        With_extra::t_of_sexp(L({field("a", "1"), field("b", "2"), field("c", "3")}));
    EXPECT_EQ(r.value, (ab{1, 2}));
    EXPECT_EQ(r.extra_fields, std::vector<std::string>{"c"});
    // The name c is remembered in extra_fields, but writing the value does not bring the field
    // back.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(With_extra::sexp_of_t(r)), "((a 1)(b 2))");

    EXPECT_TRUE(With_extra::t_of_sexp(L({field("a", "1"), field("b", "2")})).extra_fields.empty());
    // Repetitions and order of the input are kept.
    EXPECT_EQ(
        With_extra::t_of_sexp(L({field("z", "1"), field("a", "1"), L({A("y")}), field("z", "2")}))
            .extra_fields,
        (std::vector<std::string>{"z", "y", "z"}));
}

TEST(ExtraFields, AFieldTheWriterLeavesOutCountsAsExtra) {
    using Writes_a = plinth_extended::Extra_fields::Make<a_only_description>;
    const Writes_a::t r = Writes_a::t_of_sexp(L({field("a", "1"), field("b", "2")}));
    // The reader did take b = 2. It is listed as extra only because the writer's output has no b.
    EXPECT_EQ(r.value, (ab{1, 2}));
    EXPECT_EQ(r.extra_fields, std::vector<std::string>{"b"});
}

TEST(ExtraFields, FailuresAndNonRecords) {
    using Ints = plinth_extended::Extra_fields::Make<int_description>;
    // Reading 5 as an integer succeeds; the failure comes afterwards, when the written form turns
    // out not to be a record.
    const parenlib::Sexp::t five = A("5");
    try {
        (void)Ints::t_of_sexp(five);
        ADD_FAILURE() << "an atom was taken for a record";
    } catch (const Not_a_record_type& e) {
        // The writer's atom, not the input's node.
        EXPECT_EQ(e.sexp(), five);
        EXPECT_FALSE(e.sexp().same_node(five));
        EXPECT_EQ(
            parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(std::make_exception_ptr(e))),
            "(extra_fields.Not_a_record_type 5)");
    }
    // The inner reader's own error comes first.
    EXPECT_EQ(conv_message([&] {
                  (void)With_extra::t_of_sexp(L({field("a", "1"), A("b")}));
              }),
              "(Failure\"extra_fields_test.ab_of_sexp: record conversion: only pairs expected, "
              "their first element must be an atom\")");
}

TEST(ExtraFields, PlainReadersStillRefuseAfterAFailedRead) {
    const parenlib::Sexp::t extra = L({field("a", "1"), field("c", "3")});
    // This read fails while extra fields are allowed, since a is missing. The plain read below
    // then shows that the allowance ended although the reader left by an exception.
    EXPECT_NE(conv_message([&] { (void)With_extra::t_of_sexp(L({field("c", "x")})); }), "");
    EXPECT_EQ(conv_message([&] { (void)parenlib::derived_of_sexp<ab>(extra); }),
              "(Failure\"extra_fields_test.ab_of_sexp: extra fields: c\")");
}

// A plain read of `extra` on this thread; the failure message, or "" when it was accepted.
std::string plain_read(const parenlib::Sexp::t& extra) {
    return conv_message([&] { (void)parenlib::derived_of_sexp<ab>(extra); });
}

TEST(ExtraFieldsThreads, AnAllowanceOnOneThreadLeavesOthersChecking) {
    const parenlib::Sexp::t extra = L({field("a", "1"), field("c", "3")});
    // Many rounds make it likely that plain reads here fall inside an allowance on the other
    // thread.
    constexpr int rounds = 2000;
    std::atomic<int> accepted{0};
    std::thread allowing([&] {
        for (int i = 0; i < rounds; ++i) {
            if (With_extra::t_of_sexp(extra).extra_fields.size() == 1) {
                ++accepted;
            }
        }
    });
    int refused = 0;
    for (int i = 0; i < rounds; ++i) {
        // The comparison adds 1 for the exact refusal and 0 otherwise, so one plain read that
        // slipped through leaves the count below rounds.
        refused +=
            plain_read(extra) == "(Failure\"extra_fields_test.ab_of_sexp: extra fields: c\")";
    }
    allowing.join();
    EXPECT_EQ(refused, rounds);
    EXPECT_EQ(accepted.load(), rounds);
}

TEST(ExtraFieldsThreads, OverlappingAllowancesLeaveTheCheckOnInEitherOrder) {
    const parenlib::Sexp::t extra = L({field("a", "1"), field("c", "3")});
    // Allowances that overlap need not end in reverse order of starting. If each saved and
    // restored one shared setting, the last to finish could put back the "allowed" state it had
    // found, so both orders are tried.
    for (const bool first_finishes_first : {true, false}) {
        SCOPED_TRACE(first_finishes_first);
        using Held = plinth_extended::Extra_fields::Make<held_description>;
        held_description::inside = 0;
        held_description::release = 0;
        // Each thread writes only its own slot, 1 or 2, and is joined before the slot is read, so
        // no lock is needed.
        std::vector<std::string> extras[3];
        auto read = [&](int me) {
            // Has to be set on the reading thread itself and before the read, as the waiting
            // reader compares release with its own copy.
            held_description::me = me;
            extras[me] = Held::t_of_sexp(extra).extra_fields;
        };
        std::thread one([&] { read(1); });
        std::thread two([&] { read(2); });
        // Nobody is released until both are inside, which guarantees the overlap.
        while (held_description::inside.load() != 2) {
            std::this_thread::yield();
        }
        auto& release = held_description::release;
        if (first_finishes_first) {
            release = 1;
            // Joining before release changes fixes the order of finishing. It also keeps this
            // reader from missing its number: if 2 were stored before it had seen 1, it would wait
            // forever.
            one.join();
            release = 2;
            two.join();
        } else {
            release = 2;
            two.join();
            release = 1;
            one.join();
        }
        EXPECT_EQ(extras[1], std::vector<std::string>{"c"});
        EXPECT_EQ(extras[2], std::vector<std::string>{"c"});
        // The check must be on again for this thread and also for a new thread that has never held
        // an allowance.
        EXPECT_NE(plain_read(extra), "");
        std::string other;
        std::thread([&] { other = plain_read(extra); }).join();
        EXPECT_NE(other, "");
    }
}

}  // namespace extra_fields_test
