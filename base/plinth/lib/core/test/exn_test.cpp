#include "base/plinth/lib/core/exn.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"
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
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        f();
        std::exit(7);
    }
    close(fds[1]);
    std::string err;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        err.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

std::string items(int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i) {
        out += (i == from ? "" : " ") + std::string(i < 10 ? "item0" : "item") + std::to_string(i);
    }
    return out;
}

Info::t thirty_items() {
    std::vector<Info::t> parts;
    for (int i = 0; i < 30; ++i) {
        parts.push_back(Info::of_string((i < 10 ? "item0" : "item") + std::to_string(i)));
    }
    return Info::of_list(parts);
}

struct unrenderable : parenlib::Exception {};
struct unregistered : parenlib::Exception {};

TEST(Exn, BinaryReadFailuresPrintTheirCodesAsText) {
    namespace Common = wirepack::Common;
    struct row {
        std::function<void()> raise;
        const char* printed;
    };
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
        std::fputs("after", stderr);
    });
    EXPECT_EQ(out.exit_status, 7);
    EXPECT_EQ(out.err, "Uncaught exception:\n  \n  Exit\n\nafter");
    child_outcome quiet = run_in_child([] { handle_uncaught({.exit = true}, [] {}); });
    EXPECT_EQ(quiet.exit_status, 7);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(handle_uncaught_and_exit([] { return 5; }), 5);
}

TEST(Exn, UncaughtReportIsFollowedByTheRecordedBacktrace) {
    child_outcome out = run_in_child([] {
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
        EXPECT_EQ(finalised, 1);
        EXPECT_EQ(raised, r.raised);
    }
}

TEST(Exn, ProtectxPassesTheArgumentAndKeepsTheBodysException) {
    std::vector<std::string> calls;
    std::string arg = "x";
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
        EXPECT_THROW(std::rethrow_exception(f.body()), parenlib::Not_found);
        EXPECT_THROW(std::rethrow_exception(f.finaliser()), parenlib::Exit);
    }
}

TEST(Exn, ReraisingKeepsTheWrappedException) {
    try {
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
    EXPECT_EQ(mach(sexp_of_t(unknown)), "(" + quoted + ")");
    EXPECT_EQ(to_string(unknown), "(" + quoted + ")");
    std::string out;
    parenlib::Pretty::t engine(out);
    pp(engine, unknown);
    engine.flush();
    EXPECT_EQ(out, name);
    auto long_one = std::make_exception_ptr(Info::Exn(thirty_items()));
    EXPECT_EQ(to_string(long_one),
              "(" + items(0, 11) + "\n  " + items(11, 21) + "\n  " + items(21, 30) + ")");
}

TEST(Exn, BacktraceIsThatOfTheHandledException) {
    EXPECT_EQ(backtrace(), "");
    parenlib::set_record_backtraces(true);
    try {
        throw parenlib::Not_found();
    } catch (const parenlib::Not_found&) {
        parenlib::set_record_backtraces(false);
        EXPECT_THAT(backtrace(), StartsWith("sp "));
    }
    try {
        throw std::runtime_error("outside");
    } catch (const std::exception&) {
        EXPECT_EQ(backtrace(), "");
    }
}

TEST(PrettyPrinter, ExnRegistersAfterTheSexpPrinter) {
    std::vector<std::string> all = Pretty_printer::all();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.back(), "Parenlib.Sexp.pp_hum");
    EXPECT_EQ(all[all.size() - 2], "Plinth.Exn.pp");
}

}  // namespace
}  // namespace plinth::Exn
