/*
 * Checks the exceptions of the versioned typed TCP connections: the S-expression each one prints
 * as, and the owner id that tells one instance's exceptions from another's. The fixture registers
 * the printed forms before its first test runs, and the expected texts depend on that.
 */
#include "concurrency/extra/typed/versioned_typed_tcp_exceptions.hpp"

#include <string>

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/reader.hpp"
#include "concurrency/extra/typed/test/versioned_typed_tcp_test_util.hpp"

namespace nimbic::Versioned_typed_tcp::detail::Instance {
namespace {

using test::raised;

// An exception without a registered form.
class Unregistered : public parenlib::Exception {
public:
    // With no registered form, this text is what gets printed, also when the exception is wrapped
    // in another.
    std::string generic_text() const override { return "Unregistered"; }
};

// Registers the forms as one instance does, once for the whole suite.
class ConnectionExceptions : public ::testing::Test {
protected:
    static void SetUpTestSuite() { register_exceptions(); }
};

TEST_F(ConnectionExceptions, PrintedForms) {
    const id owner = new_id();
    const auto closed_writer = std::make_exception_ptr(parenlib::Failure("closed"));
    struct row {
        std::string what;
        std::function<void()> raise;
        std::string printed;
    };
    // The closures hold `owner` and `closed_writer` by reference, so both must outlive the table.
    // The owner shows up in none of the printed texts.
    const row rows[] = {
        {"eof", [&] { throw Eof(owner); }, "versioned_typed_tcp.Make.Eof"},
        {"disconnected", [&] { throw Client::Disconnected(owner); },
         "versioned_typed_tcp.Make.Client.Disconnected"},
        {"name mismatch, announced first",
         [&] { throw Client::Hello_name_is_not_expected_remote_name(owner, "Server", "server"); },
         "(versioned_typed_tcp.Make.Client.Hello_name_is_not_expected_remote_name Server server)"},
        {"write error", [&] { throw Client::Write_error(owner, closed_writer); },
         "(versioned_typed_tcp.Make.Client.Write_error(Failure closed))"},
        {"write error of an unregistered exception",
         [&] { throw Client::Write_error(owner, std::make_exception_ptr(Unregistered())); },
         "(versioned_typed_tcp.Make.Client.Write_error(Unregistered))"},
        {"write wirepack error",
         [&] {
             throw Write_wirepack_error::E(
                 owner, Write_wirepack_error::t{"send", parenlib::Sexp::of_string("((a 1))"),
                                                closed_writer, "no backtrace"});
         },
         "(versioned_typed_tcp.Make.Write_wirepack_error.E((name send)(arg((a 1)))"
         "(exn(Failure closed))(backtrace\"no backtrace\")))"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // `raised` runs the closure and gives the printed form of what it throws.
        EXPECT_EQ(raised(r.raise), r.printed);
    }
}

TEST_F(ConnectionExceptions, EachInstanceHasItsOwn) {
    const id a = new_id();
    const id b = new_id();
    EXPECT_NE(a, b);
    // An exception keeps the id it was built with, so a handler can compare owners.
    EXPECT_EQ(Eof(a).owner(), a);
    EXPECT_NE(Eof(a).owner(), Eof(b).owner());
    // This text needs no registration and differs from the registered form,
    // `versioned_typed_tcp.Make.Eof`.
    EXPECT_EQ(Eof(a).generic_text(), "Versioned_typed_tcp.Make(Z).Eof");
}

}  // namespace
}  // namespace nimbic::Versioned_typed_tcp::detail::Instance
