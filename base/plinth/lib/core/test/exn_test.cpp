/*
 * Pins the exact text and control flow of exception handling: reports of uncaught exceptions,
 * finalisers, reraising, rendering and backtraces. Tests of handlers that end the process run in a
 * forked child, whose exit status and standard error come back for comparison. The chain tests
 * take a table of ways to wrap one exception in another, build chains from it, and compare the
 * renderings with text assembled without recursion. Converter registrations last for the whole
 * process, so the tests that add one use exception types of their own.
 */
#include "base/plinth/lib/core/exn.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/test/small_stack_thread.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/annotated.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/wirepack/lib/common.hpp"

namespace plinth::Exn {
namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using test::mach;
using ::testing::ElementsAre;
using ::testing::StartsWith;

struct child_outcome {
    int exit_status;  // -1 when the child did not exit normally
    std::string err;  // everything it wrote on standard error
};

// Runs `f` in a child process whose standard error is captured; a child that returns from
// `f` exits with status 7.
child_outcome run_in_child(const std::function<void()>& f) {
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return {-1, ""};
    }
    // Text still buffered in the stream would be copied by the fork, and the child could then
    // write it a second time, into the captured output.
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        f();
        // 7 marks a normal return from `f`, distinct from the status 1 with which the handlers
        // under test exit.
        std::exit(7);
    }
    // The parent must drop its own write end: while it is open the pipe never reports end of file,
    // and the read loop below would hang.
    close(fds[1]);
    std::string err;
    char buf[4096];
    // Reads to the end before waiting. A child that fills the pipe blocks until somebody reads, so
    // calling `waitpid` first could leave both processes stuck.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        err.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

// The names `itemNN` from `from` up to but not including `to`, joined by blanks: items(8, 11)
// gives "item08 item09 item10". It matches the numbering in `thirty_items`, so expected lines can
// be cut out of the whole by range.
std::string items(int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i) {
        out += (i == from ? "" : " ") + std::string(i < 10 ? "item0" : "item") + std::to_string(i);
    }
    return out;
}

// Thirty atoms of six characters each. With 29 blanks and the parentheses they take 211
// characters, so the human form has to break them over several lines.
Info::t thirty_items() {
    std::vector<Info::t> parts;
    for (int i = 0; i < 30; ++i) {
        parts.push_back(Info::of_string((i < 10 ? "item0" : "item") + std::to_string(i)));
    }
    return Info::of_list(parts);
}

// `unrenderable` gets a converter that itself raises, in the test that needs it; `unregistered`
// gets none here, so its rendering falls back on the generic text.
struct unrenderable : parenlib::Exception {};
struct unregistered : parenlib::Exception {};

TEST(Exn, BinaryReadFailuresPrintTheirCodesAsText) {
    namespace Common = wirepack::Common;
    struct row {
        std::function<void()> raise;
        const char* printed;
    };
    // The machine form puts no blank beside a quoted atom, hence `Read_error"Sum_tag / a.t"5`. The
    // last row's `Unsafe_read_c::Error` prints under the name `Read_error` too, but without a
    // position.
    const row rows[] = {
        {[] { throw Common::Read_exc(std::make_exception_ptr(parenlib::Not_found()), 3); },
         "(Wirepack.Common.Read_exc Not_found 3)"},
        {[] { throw Common::Read_error(Common::Read_error_code::Sum_tag{"a.t"}, 5); },
         "(Wirepack.Common.Read_error\"Sum_tag / a.t\"5)"},
        {[] { throw wirepack::Unsafe_read_c::Error(Common::Read_error_code::constant::Bool_code); },
         "(Wirepack.Common.Read_error Bool_code)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.printed);
        EXPECT_EQ(test::raised(r.raise), r.printed);
    }
}

TEST(Exn, UncaughtReportBytes) {
    struct row {
        const char* name;
        std::function<void()> raise;
        std::string report;
    };
    // In each report the header is followed by a line of two blanks, the rendering indented by
    // two, and an empty line. In the wrapped row the indent and the parenthesis leave room for ten
    // items a line: 3 + 69 = 72 columns, where an eleventh would make 79.
    const row rows[] = {
        {"plain", [] { throw parenlib::Not_found(); }, "Uncaught exception:\n  \n  Not_found\n\n"},
        {"failure with blanks", [] { throw parenlib::Failure("a b c"); },
         "Uncaught exception:\n  \n  (Failure \"a b c\")\n\n"},
        {"value_exn", [] { Error::raise(Info::of_string("Option.value_exn None")); },
         "Uncaught exception:\n  \n  \"Option.value_exn None\"\n\n"},
        {"wrapping rendering", [] { Error::raise(thirty_items()); },
         "Uncaught exception:\n  \n  (" + items(0, 10) + "\n   " + items(10, 20) + "\n   " +
             items(20, 30) + ")\n\n"},
        {"reraised", [] { reraise(std::make_exception_ptr(parenlib::Not_found()), "loading"); },
         "Uncaught exception:\n  \n  (exn.Reraised loading Not_found)\n\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both entry points must give the same bytes and status 1. The `return 0` in the second is
        // not reached, since each row raises first.
        child_outcome with_flag = run_in_child([&r] { handle_uncaught({.exit = true}, r.raise); });
        EXPECT_EQ(with_flag.exit_status, 1);
        EXPECT_EQ(with_flag.err, r.report);
        child_outcome and_exit = run_in_child([&r] {
            handle_uncaught_and_exit([&r] {
                r.raise();
                return 0;
            });
        });
        EXPECT_EQ(and_exit.exit_status, 1);
        EXPECT_EQ(and_exit.err, r.report);
    }
}

TEST(Exn, UncaughtExitsWithStatusOneWhenRenderingRaises) {
    // Registered before the fork, so the child inherits the converter. Its failure must not hide
    // the original exception: the report falls back on the generic text and the exit status is
    // still 1.
    parenlib::Conv::Exn_converter::add_auto<unrenderable>(
        [](const unrenderable&) -> parenlib::Sexp::t { throw parenlib::Failure("render"); });
    child_outcome out =
        run_in_child([] { handle_uncaught({.exit = true}, [] { throw unrenderable(); }); });
    EXPECT_EQ(out.exit_status, 1);
    EXPECT_EQ(out.err, "Uncaught exception:\n  \n  " + unrenderable().generic_text() + "\n\n");
    // Without exiting, the rendering's failure leaves the handler.
    EXPECT_THROW(handle_uncaught({.exit = false}, [] { throw unrenderable(); }), parenlib::Failure);
}

TEST(Exn, UncaughtWithoutExitReportsAndReturns) {
    child_outcome out = run_in_child([] {
        handle_uncaught({.exit = false}, [] { throw parenlib::Exit(); });
        // Written after the handler has returned, so "after" at the end of the captured text,
        // together with status 7, shows that `exit = false` lets the program go on.
        std::fputs("after", stderr);
    });
    EXPECT_EQ(out.exit_status, 7);
    EXPECT_EQ(out.err, "Uncaught exception:\n  \n  Exit\n\nafter");
    // The exit flag matters only when something is raised: a function that returns normally gives
    // no report, and the child reaches its own status 7.
    child_outcome quiet = run_in_child([] { handle_uncaught({.exit = true}, [] {}); });
    EXPECT_EQ(quiet.exit_status, 7);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(handle_uncaught_and_exit([] { return 5; }), 5);
}

TEST(Exn, UncaughtReportIsFollowedByTheRecordedBacktrace) {
    child_outcome out = run_in_child([] {
        // Turned on inside the child only, so the setting does not leak into the tests that run
        // later in this process.
        parenlib::set_record_backtraces(true);
        handle_uncaught({.exit = true}, [] { throw parenlib::Not_found(); });
    });
    EXPECT_EQ(out.exit_status, 1);
    EXPECT_THAT(out.err, StartsWith("Uncaught exception:\n  \n  Not_found\n\nsp "));
}

TEST(Exn, ProtectRunsTheFinaliserOnceOnEveryPath) {
    struct row {
        const char* name;
        bool body_fails, finaliser_fails;
        std::string raised;  // machine form of what escapes, "" for nothing
    };
    // A single failure escapes as it is, whichever side raised it. Only when both sides raise are
    // the two joined in `exn.Finally`, body first, so that neither is lost.
    const row rows[] = {
        {"both succeed", false, false, ""},
        {"finaliser fails", false, true, "(Failure fin)"},
        {"body fails", true, false, "(Failure body)"},
        {"both fail", true, true, "(exn.Finally(Failure body)(Failure fin))"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        int finalised = 0;
        std::string raised;
        try {
            int v = protect(
                [&r] {
                    if (r.body_fails) {
                        throw parenlib::Failure("body");
                    }
                    return 42;
                },
                [&r, &finalised] {
                    ++finalised;
                    if (r.finaliser_fails) {
                        throw parenlib::Failure("fin");
                    }
                });
            EXPECT_EQ(v, 42);
        } catch (...) {
            raised = mach(sexp_of_t(std::current_exception()));
        }
        // Checked after the catch, so the count covers the raising rows too: the finaliser runs
        // once even if it raises itself.
        EXPECT_EQ(finalised, 1);
        EXPECT_EQ(raised, r.raised);
    }
}

TEST(Exn, ProtectxPassesTheArgumentAndKeepsTheBodysException) {
    std::vector<std::string> calls;
    std::string arg = "x";
    // The argument goes by reference to the body and then to the finaliser, and the body may
    // return a reference to it. The recorded calls fix the order: body, then finaliser.
    EXPECT_EQ(protectx(
                  [&calls](std::string& a) -> std::string& {
                      calls.push_back("body " + a);
                      return a;
                  },
                  arg, [&calls](std::string& a) { calls.push_back("fin " + a); }),
              "x");
    EXPECT_THAT(calls, ElementsAre("body x", "fin x"));
    try {
        protectx([](int) { throw parenlib::Invalid_argument("i"); }, 1, [](int) {});
        ADD_FAILURE() << "nothing raised";
    } catch (const parenlib::Invalid_argument& e) {
        EXPECT_EQ(e.message(), "i");
    }
    try {
        protect([] { throw parenlib::Not_found(); }, [] { throw parenlib::Exit(); });
    } catch (const Finally& f) {
        // `Finally` keeps both exceptions as pointers, so each can be rethrown with its own type
        // and not just as text.
        EXPECT_THROW(std::rethrow_exception(f.body()), parenlib::Not_found);
        EXPECT_THROW(std::rethrow_exception(f.finaliser()), parenlib::Exit);
    }
}

TEST(Exn, ReraisingKeepsTheWrappedException) {
    try {
        // The inner call wraps first, so its context ends up nested inside the outer one: `ctx`
        // around `inner` around `Not_found`.
        reraise_uncaught("ctx", [] {
            reraise_uncaught("inner", []() -> int { throw parenlib::Not_found(); });
            return 0;
        });
        ADD_FAILURE() << "nothing raised";
    } catch (const Reraised& e) {
        EXPECT_EQ(mach(sexp_of_t(std::current_exception())),
                  "(exn.Reraised ctx(exn.Reraised inner Not_found))");
    }
    try {
        reraisef(std::make_exception_ptr(parenlib::Exit()), "%s at %d", "read", 3);
    } catch (const Reraised& e) {
        EXPECT_EQ(e.text(), "read at 3");
        EXPECT_THROW(std::rethrow_exception(e.inner()), parenlib::Exit);
    }
}

TEST(Exn, RenderingOfExceptions) {
    auto unknown = std::make_exception_ptr(unregistered());
    const std::string name = unregistered().generic_text();
    const std::string quoted = parenlib::Sexp::maybe_esc_str(name);
    // Without a converter the S-expression is a list of one atom, the generic text, quoted where
    // an atom needs it. The pretty-printer below writes the same name bare, without parentheses or
    // quotes.
    EXPECT_EQ(mach(sexp_of_t(unknown)), "(" + quoted + ")");
    EXPECT_EQ(to_string(unknown), "(" + quoted + ")");
    std::string out;
    parenlib::Pretty::t engine(out);
    pp(engine, unknown);
    // The engine may still hold text back until it is flushed, so `out` is compared only
    // afterwards.
    engine.flush();
    EXPECT_EQ(out, name);
    auto long_one = std::make_exception_ptr(Info::Exn(thirty_items()));
    // Eleven items and the parenthesis make a first line of 77 columns. The following lines are
    // indented by two and hold ten, as an eleventh would bring them to 78.
    EXPECT_EQ(to_string(long_one),
              "(" + items(0, 11) + "\n  " + items(11, 21) + "\n  " + items(21, 30) + ")");
}

TEST(Exn, BacktraceIsThatOfTheHandledException) {
    EXPECT_EQ(backtrace(), "");
    parenlib::set_record_backtraces(true);
    try {
        throw parenlib::Not_found();
    } catch (const parenlib::Not_found&) {
        // Recording is switched off before the trace is read, so the text must have been captured
        // at the throw. It also restores the setting for the rest of the process.
        parenlib::set_record_backtraces(false);
        EXPECT_THAT(backtrace(), StartsWith("sp "));
    }
    try {
        throw std::runtime_error("outside");
    } catch (const std::exception&) {
        // A standard exception thrown with recording off has no trace, and the one from the block
        // above must not be returned in its place.
        EXPECT_EQ(backtrace(), "");
    }
}

// Chains of wrapped errors, one level per round of a retry loop, on a failure at the bottom.
// Each level's machine form is `prefix`, the level below, then `suffix`.
struct exn_chain_row {
    const char* shape;
    // Wraps `below` in one more level. It is a plain function pointer, so the lambdas in the table
    // can capture nothing.
    std::exception_ptr (*link)(const std::exception_ptr& below);
    // Has no blank at its end where a parenthesis follows, as in the machine form: two levels of
    // `reraise` read `(exn.Reraised r(exn.Reraised r(Failure x)))`.
    std::string prefix;
    std::string suffix;
    // Read long in every form, not only as an S-expression: the forms differ only in what
    // they do with the same rendering.
    bool every_form = false;
    // Built a million long too (in the optimised build): false where building costs two
    // raises a level, and a row built without raising covers the same form.
    bool million = true;
};

void PrintTo(const exn_chain_row& r, std::ostream* os) {
    *os << r.shape;
}

// An exception class that carries two others, registered as the registration helpers' own
// header shows.
class Carried_pair
    : public parenlib::Exn_magic::exn<Carried_pair, std::exception_ptr, std::exception_ptr> {
    using exn::exn;
};

std::exception_ptr carried_pair(const std::exception_ptr& below) {
    static std::once_flag once;
    // This runs for every level of a chain, up to a million times, while the class needs
    // registering only once, before its first rendering.
    std::call_once(once, [] {
        const auto exn_sexp = [](const std::exception_ptr& x) {
            return parenlib::Conv::sexp_of_exn(x);
        };
        parenlib::Exn_magic::register2<Carried_pair>("exn_test.Carried_pair", exn_sexp, exn_sexp);
    });
    return std::make_exception_ptr(
        Carried_pair(below, std::make_exception_ptr(parenlib::Failure("f"))));
}

// Turns an operation that raises into a function that returns its exception, so `reraise` and
// `protect` can serve as links. Gives null when `f` returns normally.
std::exception_ptr caught(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

const exn_chain_row exn_chain_rows[] = {
    {"reraise",
     [](const std::exception_ptr& below) { return caught([&] { reraise(below, "r"); }); },
     "(exn.Reraised r", ")"},
    {"Reraised",
     [](const std::exception_ptr& below) { return std::make_exception_ptr(Reraised("r", below)); },
     "(exn.Reraised r", ")", true},
    {"protect",
     [](const std::exception_ptr& below) {
         // Body and finaliser both raise, so `protect` itself makes the `Finally`; the expected
         // text is therefore that of the next row, which builds the same object directly.
         return caught([&] {
             protect([&] { std::rethrow_exception(below); }, [] { throw parenlib::Failure("f"); });
         });
     },
     "(exn.Finally", "(Failure f))", false, false},
    {"Finally",
     [](const std::exception_ptr& below) {
         return std::make_exception_ptr(
             Finally(below, std::make_exception_ptr(parenlib::Failure("f"))));
     },
     "(exn.Finally", "(Failure f))"},
    {"Of_sexp_error",
     [](const std::exception_ptr& below) {
         return std::make_exception_ptr(parenlib::Conv::Of_sexp_error(below, atom("s")));
     },
     "(Parenlib.Conv.Of_sexp_error", "s)"},
    {"Conv_exn",
     [](const std::exception_ptr& below) {
         return std::make_exception_ptr(parenlib::Sexp::Annotated::Conv_exn("f:1:2", below));
     },
     "(Parenlib.Sexp.Annotated.Conv_exn f:1:2", ")"},
    {"Read_exc",
     [](const std::exception_ptr& below) {
         return std::make_exception_ptr(wirepack::Common::Read_exc(below, 3));
     },
     "(Wirepack.Common.Read_exc", "3)"},
    {"register2", carried_pair, "(exn_test.Carried_pair", "(Failure f))"},
    // An error made of the exception, tagged and raised again: through an info and back.
    {"error",
     [](const std::exception_ptr& below) {
         // One link adds two layers, the tag `t` and the `Reraised` around it, which is why the
         // suffix closes two parentheses.
         const Error::t tagged = Error::tag(Error::of_exn(below), "t");
         return std::make_exception_ptr(Reraised("r", Error::to_exn(tagged)));
     },
     "(exn.Reraised r(t", "))", true},
};

// Starts from `Failure x` and wraps it `depth` times, so the last link made is the outermost;
// depth 0 gives the bare failure.
std::exception_ptr exn_chain(const exn_chain_row& r, int64_t depth) {
    std::exception_ptr e = std::make_exception_ptr(parenlib::Failure("x"));
    for (int64_t i = 0; i < depth; ++i) {
        e = r.link(e);
    }
    return e;
}

// The expected machine form, built flat: all prefixes, the bottom, then all suffixes. For
// `Read_exc` at depth 2 that is `(Wirepack.Common.Read_exc(Wirepack.Common.Read_exc(Failure
// x)3)3)`. It uses loops alone, so the expectation itself needs no deep stack.
std::string exn_chain_text(const exn_chain_row& r, int64_t depth) {
    std::string text;
    for (int64_t i = 0; i < depth; ++i) {
        text += r.prefix;
    }
    text += "(Failure x)";
    for (int64_t i = 0; i < depth; ++i) {
        text += r.suffix;
    }
    return text;
}

class ExnChain : public testing::TestWithParam<exn_chain_row> {};

// The renderings of a short chain, as the human form lays them out.
TEST_P(ExnChain, ShortChainsRenderInFull) {
    const exn_chain_row& r = GetParam();
    const std::exception_ptr e = exn_chain(r, 10);
    EXPECT_EQ(mach(sexp_of_t(e)), exn_chain_text(r, 10));
    // `to_string` must agree with the general human printer at indent 2, while the info's human
    // string is compared with the machine text.
    EXPECT_EQ(to_string(e), parenlib::Sexp::to_string_hum(sexp_of_t(e), 2));
    EXPECT_EQ(Info::to_string_hum(Info::of_exn(e)), exn_chain_text(r, 10));
}

// Rendered and released on a small stack, where a walk per level would overflow it.
TEST_P(ExnChain, LongChainsRenderAndDropInALoop) {
    const exn_chain_row& r = GetParam();
    for (int64_t depth : {100'000, 1'000'000}) {
        if (depth > 100'000 && (test::sanitized || !r.million)) {
            continue;  // too slow under the sanitizer, or to build
        }
        // Dropped unread, then read and dropped.
        test::run_on_small_stack([&] { exn_chain(r, depth); });
        test::run_on_small_stack([&] {
            // Created and released inside the lambda, so the destruction of the whole chain
            // happens on the small stack as well.
            const std::exception_ptr e = exn_chain(r, depth);
            // Only the shorter depth is rendered. At a million levels this block repeats the build
            // and the release, without comparing text.
            if (depth == 100'000) {
                const std::string text = exn_chain_text(r, depth);
                EXPECT_EQ(mach(sexp_of_t(e)), text);
                if (r.every_form) {
                    EXPECT_EQ(Info::to_string_hum(Info::of_exn(e)), text);
                    // The expected value is parsed back from the flat text, not rendered from `e`
                    // again, so it does not depend on the exception converters under test.
                    EXPECT_EQ(to_string(e),
                              parenlib::Sexp::to_string_hum(parenlib::Sexp::of_string(text), 2));
                }
            }
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Exn, ExnChain, testing::ValuesIn(exn_chain_rows),
                         [](const testing::TestParamInfo<exn_chain_row>& i) {
                             // Becomes part of the test's name, so each shape must be unique in
                             // the table and made of letters, digits and underscores only.
                             return std::string(i.param.shape);
                         });

TEST(Exn, ShortChainsKeepTheirHumanLayout) {
    const std::exception_ptr failure = std::make_exception_ptr(parenlib::Failure("x"));
    const std::exception_ptr reraised =
        std::make_exception_ptr(Reraised("r", std::make_exception_ptr(Reraised("r", failure))));
    EXPECT_EQ(to_string(reraised), "(exn.Reraised r (exn.Reraised r (Failure x)))");
    // `failure` fills three places here: exception pointers share their object, and the shared one
    // must still be rendered at each place.
    const std::exception_ptr finally = std::make_exception_ptr(
        Finally(std::make_exception_ptr(Finally(failure, failure)), failure));
    EXPECT_EQ(to_string(finally),
              "(exn.Finally (exn.Finally (Failure x) (Failure x)) (Failure x))");
    const std::exception_ptr through = std::make_exception_ptr(
        Reraised("r", Error::to_exn(Error::tag(Error::of_exn(reraised), "t"))));
    EXPECT_EQ(to_string(through),
              "(exn.Reraised r (t (exn.Reraised r (exn.Reraised r (Failure x)))))");
}

// A converter's failure inside a chain reaches the converters above it as before: an info on
// the way turns it into its own text.
TEST(Exn, AFailingRenderingInsideAChainReachesTheLevelsAbove) {
    // A local type that hides the one of the same name above, so it needs a converter registration
    // of its own.
    struct unrenderable : parenlib::Exception {};
    parenlib::Conv::Exn_converter::add_auto<unrenderable>(
        [](const unrenderable&) -> parenlib::Sexp::t { throw parenlib::Failure("render"); });
    const std::exception_ptr bottom = std::make_exception_ptr(Reraised(
        "r", std::make_exception_ptr(Reraised("r", std::make_exception_ptr(unrenderable())))));
    // With only `Reraised` levels on the way nothing absorbs the converter's failure, and it
    // leaves `sexp_of_t` itself.
    EXPECT_EQ(test::raised([&] { sexp_of_t(bottom); }), "(Failure render)");
    const std::exception_ptr through = std::make_exception_ptr(
        Reraised("r", Error::to_exn(Error::tag(Error::of_exn(bottom), "t"))));
    // The info replaces all that it was made from by `Could_not_construct`, so the two `Reraised`
    // levels of `bottom` are gone too; the tag and the outer level render as usual.
    EXPECT_EQ(mach(sexp_of_t(through)), "(exn.Reraised r(t(Could_not_construct(Failure render))))");
}

TEST(PrettyPrinter, ExnRegistersAfterTheSexpPrinter) {
    std::vector<std::string> all = Pretty_printer::all();
    // Ends the test on a shorter list, where `size() - 2` below would wrap around as an unsigned
    // number.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.back(), "Parenlib.Sexp.pp_hum");
    EXPECT_EQ(all[all.size() - 2], "Plinth.Exn.pp");
}

}  // namespace
}  // namespace plinth::Exn
