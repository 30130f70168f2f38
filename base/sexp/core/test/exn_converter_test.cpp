/*
 * Checks how exceptions become S-expressions: a converter registered for the type answers first,
 * then the slow converters in turn, and last the exception's generic text. Many tests go through
 * render, which joins sexp_of_exn to the printer, so one expected string covers both conversion
 * and printing. Converters and the max_exn_tags limit are process-wide state, so the test that
 * raises the limit puts it back. The last two tests turn to what(), which draws on the same
 * converters, asking it from inside a converter and from two threads at once.
 */
#include "base/sexp/core/exn_converter.hpp"

#include <functional>
#include <latch>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"

namespace exn_demo {
class Unregistered : public parenlib::Exception {};
// Registrations last for the process: each test that registers has a type of its own, so the
// tests pass in any order within one run.
class Registered_twice : public parenlib::Exception {};
class Failing_to_render : public parenlib::Exception {};
class Unregistered_text : public parenlib::Text_exception {
    using Text_exception::Text_exception;
};
// Its converter embeds its own what().
class Self_quoting : public parenlib::Exception {};
// Its converter and its generic text embed its own what().
class Doubly_self_quoting : public parenlib::Exception {
public:
    // Calling what() here re-enters the rendering that asked for this text, so the innermost
    // what() has to answer without coming back to generic_text, or the recursion would not end.
    std::string generic_text() const override { return std::string("inner ") + what(); }
};
}  // namespace exn_demo

namespace parenlib::Conv {
namespace {

using test::A;
using test::L;

// Gives the machine form, in which a quoted atom touches its neighbours without a blank, as in
// (Failure"a b").
std::string render(const std::exception& e) {
    return Sexp::to_string(sexp_of_exn(e));
}

TEST(ExnConverter, StandardExceptionsRenderInTheirFixedForms) {
    struct row {
        std::function<std::string()> render;
        std::string expected;
    };
    // Rows hold functions, so each exception is built and rendered inside the loop, under the
    // trace that names its row. The ENOENT row relies on the C library's message text, whose
    // blanks make the printer quote that atom.
    const row rows[] = {
        {[] { return render(Assert_failure("a.ml", 3, 4)); }, "(Assert_failure a.ml 3 4)"},
        {[] { return render(Exit()); }, "Exit"},
        {[] { return render(End_of_file()); }, "End_of_file"},
        {[] { return render(Failure("a b")); }, "(Failure\"a b\")"},
        {[] { return render(Not_found()); }, "Not_found"},
        {[] { return render(Invalid_argument("x")); }, "(Invalid_argument x)"},
        {[] { return render(Match_failure("m.ml", 1, 2)); }, "(Match_failure m.ml 1 2)"},
        {[] { return render(Sys_error("no")); }, "(Sys_error no)"},
        {[] { return render(Arg::Help("usage")); }, "(Arg.Help usage)"},
        {[] { return render(Arg::Bad("bad")); }, "(Arg.Bad bad)"},
        {[] { return render(Lazy::Undefined()); }, "Lazy.Undefined"},
        {[] { return render(Parsing::Parse_error()); }, "Parsing.Parse_error"},
        {[] { return render(Queue::Empty()); }, "Queue.Empty"},
        {[] { return render(Scanf::Scan_failure("s")); }, "(Scanf.Scan_failure s)"},
        {[] { return render(Stack::Empty()); }, "Stack.Empty"},
        {[] { return render(Stream::Failure()); }, "Stream.Failure"},
        {[] { return render(Stream::Error("e")); }, "(Stream.Error e)"},
        {[] { return render(Sys::Break()); }, "Sys.Break"},
        {[] { return render(Unix::Unix_error(ENOENT, "open", "/x")); },
         "(Unix.Unix_error\"No such file or directory\"open /x)"},
        {[] { return render(Of_sexp_error(std::make_exception_ptr(Failure("bad")), L({A("1")}))); },
         "(Parenlib.Conv.Of_sexp_error(Failure bad)(1))"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(r.render(), r.expected);
    }
}

using exn_demo::Failing_to_render;
using exn_demo::Registered_twice;
using exn_demo::Unregistered;
using exn_demo::Unregistered_text;

// Without a converter the result is a one-element list holding the generic text. For runtime_error
// that text has quotes of its own, so the printer quotes the whole atom and escapes the inner
// ones.
TEST(ExnConverter, FallbackIsTheGenericText) {
    EXPECT_EQ(render(Unregistered()), "(exn_demo::Unregistered)");
    EXPECT_EQ(Unregistered_text("a\"b").generic_text(), "exn_demo::Unregistered_text(\"a\\\"b\")");
    EXPECT_EQ(render(std::bad_alloc()), "(\"Out of memory\")");
    EXPECT_EQ(render(std::runtime_error("boom")), "(\"std::runtime_error(\\\"boom\\\")\")");
    // The optional form tells a missing converter from a found one, a difference that the fallback
    // in sexp_of_exn hides.
    EXPECT_FALSE(sexp_of_exn_opt(Unregistered()).has_value());
    EXPECT_TRUE(sexp_of_exn_opt(Not_found()).has_value());
    // An int is no std::exception and cannot be handed to a converter, so it gets a fixed form.
    EXPECT_EQ(Sexp::to_string(sexp_of_exn(std::make_exception_ptr(42))), "(unknown)");
}

TEST(ExnConverter, NewestRegistrationForATypeWins) {
    // The type is named by template argument here and by a sample object in the next call, whose
    // converter takes the base class. Both calls register for the same type, so the later answer
    // is the one used.
    Exn_converter::add_auto<Registered_twice>([](const Registered_twice&) { return A("first"); });
    Exn_converter::add_auto(Registered_twice(), [](const std::exception&) { return A("second"); });
    EXPECT_EQ(render(Registered_twice()), "second");
}

template <int N>
class Generic : public Exception {};

TEST(ExnConverter, RegistrationsBeyondTheLimitAreRefusedLoudly) {
    EXPECT_EQ(Exn_converter::get_max_exn_tags(), 20);
    auto add = [](auto e) {
        Exn_converter::add_auto(e, "test.Generic", [](const std::exception&) { return A("g"); });
    };
    // The limit counts registrations under one name, so twenty distinct types, Generic<0> to
    // Generic<19>, fill test.Generic. The fold expression registers them in that order.
    [&]<int... N>(std::integer_sequence<int, N...>) {
        (add(Generic<N>()), ...);
    }
    (std::make_integer_sequence<int, 20>{});
    try {
        add(Generic<20>());
        ADD_FAILURE() << "accepted beyond the limit";
    } catch (const Failure& f) {
        EXPECT_EQ(f.message(), "Parenlib.Conv.Exn_converter.add_auto: test.Generic already has 20 "
                               "registrations (max_exn_tags)");
    }
    // The refused call leaves the earlier entries working and adds none for Generic<20>.
    EXPECT_EQ(render(Generic<19>()), "g");
    EXPECT_FALSE(sexp_of_exn_opt(Generic<20>()).has_value());
    Exn_converter::set_max_exn_tags(25);
    add(Generic<20>());
    EXPECT_EQ(render(Generic<20>()), "g");
    // LimitBelowOneIsRejected expects to find 20, so the raised limit must not outlive this test.
    Exn_converter::set_max_exn_tags(20);
}

TEST(ExnConverter, LimitBelowOneIsRejected) {
    try {
        Exn_converter::set_max_exn_tags(0);
        ADD_FAILURE() << "accepted 0";
    } catch (const Failure& f) {
        EXPECT_EQ(f.message(), "Parenlib.Conv.Exn_converter.set_max_exn_tags: n < 1");
    }
    // A rejected value leaves the old limit in force.
    EXPECT_EQ(Exn_converter::get_max_exn_tags(), 20);
}

TEST(ExnConverter, SlowConvertersAnswerNewestFirstAfterTheFastTable) {
    // The closure keeps just the pointer, which stays valid while the converter is registered
    // because the callers pass string literals. It answers for Unregistered, which the fast table
    // lacks, and for Failure, which the table has, so the order between table and slow converters
    // can be seen.
    auto answer = [](const char* text) {
        return [text](const std::exception& e) -> std::optional<Sexp::t> {
            if (dynamic_cast<const Unregistered*>(&e) == nullptr &&
                dynamic_cast<const Failure*>(&e) == nullptr) {
                // An empty optional declines the exception and lets the next converter be asked.
                return std::nullopt;
            }
            return A(text);
        };
    };
    int64_t declines = Exn_converter::add_slow(
        [](const std::exception&) -> std::optional<Sexp::t> { return std::nullopt; });
    int64_t older = Exn_converter::add_slow(answer("older"));
    int64_t newer = Exn_converter::add_slow(answer("newer"));
    // Ids count down, so a newer converter has a smaller id.
    EXPECT_EQ(older, declines - 1);
    EXPECT_EQ(render(Unregistered()), "newer");
    Exn_converter::del_slow(newer);
    EXPECT_EQ(render(Unregistered()), "older");
    Exn_converter::del_slow(newer);  // no longer registered: ignored
    EXPECT_EQ(render(Unregistered()), "older");
    // The fast table wins over an answering slow converter.
    EXPECT_EQ(render(Failure("x")), "(Failure x)");
}

TEST(ExnConverter, FailingConverterPropagates) {
    // The converter's own error reaches the caller; it is not swallowed in favour of the generic
    // text.
    Exn_converter::add_auto<Failing_to_render>(
        [](const Failing_to_render&) -> Sexp::t { throw Invalid_argument("converter"); });
    EXPECT_THROW((void)sexp_of_exn(Failing_to_render()), Invalid_argument);
}

TEST(ExnConverter, ExnToStringRendersTheNestedForm) {
    auto inner = std::make_exception_ptr(Failure("invalid digit"));
    // The nested form has a blank before the quoted atom, unlike the machine form that render
    // gives.
    EXPECT_EQ(detail::exn_to_string(inner), "(Failure \"invalid digit\")");
    EXPECT_EQ(std::string(Failure("a").what()), "(Failure a)");
}

TEST(ExnConverter, WhatAskedWhileRenderingFallsBack) {
    using exn_demo::Doubly_self_quoting;
    using exn_demo::Self_quoting;
    Exn_converter::add_auto<Self_quoting>([](const Self_quoting& e) {
        return L({A("quoting"), Sexp::atom(e.what())});
    });
    Exn_converter::add_auto<Doubly_self_quoting>([](const Doubly_self_quoting& e) {
        return L({A("quoting"), Sexp::atom(e.what())});
    });
    const Self_quoting once;
    // The outer what() runs the converter, whose e.what() gets the generic form
    // (exn_demo::Self_quoting). The parentheses in it make the printer quote it as an atom.
    EXPECT_STREQ(once.what(), "(quoting\"(exn_demo::Self_quoting)\")");
    // The second call gives the same text, so the fallback used inside the converter has not
    // replaced the full result.
    EXPECT_STREQ(once.what(), "(quoting\"(exn_demo::Self_quoting)\")");
    const Doubly_self_quoting twice;
    // This goes one level deeper: the converter's what() asks for generic_text, whose own what()
    // ends at the bare typeid name. The spelling of that name depends on the compiler, so it is
    // read from typeid.
    const std::string name = typeid(twice).name();
    EXPECT_EQ(twice.what(), "(quoting\"(\\\"inner " + name + "\\\")\")");
}

TEST(ExnConverterThreads, WhatFromTwoThreadsAtOnceAgrees) {
    for (int round = 0; round < 20; ++round) {
        const Failure e("shared");
        // Both threads wait here until the other has arrived, so their first calls to what() on
        // this round's new exception come as close together as possible.
        std::latch start(2);
        const char* seen[2] = {};
        auto ask = [&](int i) {
            start.arrive_and_wait();
            seen[i] = e.what();
        };
        std::thread other(ask, 1);
        ask(0);
        other.join();
        // Both sides are const char*, so this compares addresses: the threads must get the same
        // buffer, not equal copies. The join above is what makes seen[1] ready to read.
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_STREQ(seen[0], "(Failure shared)");
    }
}

}  // namespace
}  // namespace parenlib::Conv
