/*
 * Checks the text given to exceptions held in std::exception_ptr, the unwrapping of Finally pairs,
 * and the string type that carries a rendered exception. Most tests build pointers with ptr_of,
 * pass them to to_string, to_string_hum or unwrap, and compare exact text or pointer identity. The
 * last test leaves exception pointers mostly aside and takes Exn_string through its text, sexp and
 * binary forms. The converter registry is shared state, so a type's converter must be added before
 * that type is rendered.
 */
#include "base/plinth/extended/lib/core/extended_exn.hpp"

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/test/raised_exception.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/wirepack/lib/utils.hpp"

namespace plinth_extended::Extended_exn {
namespace {

// Exceptions declared here, one without any converter and one whose converter raises.
class Extended_exn_unregistered : public parenlib::Exception {};
class Extended_exn_bad_converter : public parenlib::Exception {};

// The parameter is deduced, so the pointer holds a copy of the argument's concrete type; taking a
// base class reference here would slice it and lose the type that the texts depend on.
std::exception_ptr ptr_of(const auto& e) {
    return std::make_exception_ptr(e);
}

TEST(ExtendedExnTest, TextsOfExceptions) {
    // The lambda never returns normally, so its return type has to be spelled out; it would
    // otherwise be deduced as void.
    parenlib::Conv::Exn_converter::add_auto<Extended_exn_bad_converter>(
        [](const Extended_exn_bad_converter&) -> parenlib::Sexp::t {
            throw parenlib::Failure("converter broke");
        });
    struct Case {
        const char* name;
        std::exception_ptr e;
        std::string text;
        std::string hum;
    };
    // The expected names are computed from exn_type_name, so the rows don't depend on how a type
    // in an unnamed namespace is spelled.
    const std::string unregistered = parenlib::exn_type_name(Extended_exn_unregistered());
    const std::string bad = parenlib::exn_type_name(Extended_exn_bad_converter());
    // Failure is the one row where the two texts differ: to_string keeps the "Failure: " prefix
    // and to_string_hum gives the bare message. A converter that raises must not let its own
    // failure escape; the text falls back to the type name, as if no converter existed.
    const std::vector<Case> cases = {
        {"failure", ptr_of(parenlib::Failure("boom")), "Failure: boom", "boom"},
        {"not found", ptr_of(parenlib::Not_found()), "Not_found", "Not_found"},
        {"registered with a payload", ptr_of(parenlib::Invalid_argument("bad x")),
         "(Invalid_argument \"bad x\")", "(Invalid_argument \"bad x\")"},
        {"no converter", ptr_of(Extended_exn_unregistered()), unregistered, unregistered},
        {"converter raises", ptr_of(Extended_exn_bad_converter()), bad, bad},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_string(c.e), c.text) << c.name;
        EXPECT_EQ(to_string_hum(c.e), c.hum) << c.name;
    }
}

TEST(ExtendedExnTest, GenericTextsMatchTheRegistryFallback) {
    // Exceptions that no converter renders read as the registry's own fallback does.
    const std::vector<std::exception_ptr> cases = {
        ptr_of(std::runtime_error("odd \"thing\"")), ptr_of(std::bad_alloc()),
        ptr_of(Extended_exn_unregistered()), std::make_exception_ptr(42)};
    for (const std::exception_ptr& e : cases) {
        // The fallback wraps its text in a list, so the comparison takes the first item. The int
        // 42 covers a pointer whose content doesn't derive from std::exception and so has no
        // what().
        EXPECT_EQ(to_string(e), parenlib::Conv::sexp_of_exn(e).items()[0].text());
    }
}

TEST(ExtendedExnTest, LongRenderingsAreIndentedByTwo) {
    const std::string long_text(100, 'x');
    const std::exception_ptr e = ptr_of(plinth::Exn::Finally(
        ptr_of(parenlib::Failure(long_text)), ptr_of(parenlib::Invalid_argument(long_text))));
    // A hundred characters don't fit on one line, so every level breaks: the two parts of Finally
    // sit at two spaces and their messages at four.
    EXPECT_EQ(to_string(e), "(exn.Finally\n  (Failure\n    " + long_text +
                                ")\n  (Invalid_argument\n    " + long_text + "))");
}

TEST(ExtendedExnTest, UnwrapFollowsNestedFinally) {
    const std::exception_ptr inner = ptr_of(parenlib::Failure("body"));
    const std::exception_ptr nested = ptr_of(
        plinth::Exn::Finally(ptr_of(plinth::Exn::Finally(inner, ptr_of(parenlib::Not_found()))),
                             ptr_of(parenlib::Failure("clean-up"))));
    // Equal exception_ptr values refer to the same exception object, so this is stricter than
    // comparing texts. unwrap has to step through two Finally layers, taking the first part each
    // time, and must return a pointer that holds no Finally unchanged.
    EXPECT_EQ(unwrap(nested), inner);
    EXPECT_EQ(unwrap(inner), inner);
    // The body's exception of a real failed clean-up.
    const std::exception_ptr raised = test::raised_exception([&] {
        // The body and the clean-up both throw, which makes protect raise a Finally holding the
        // two. Rethrowing inner, not a new Failure, is what lets the identity check below succeed.
        plinth::Exn::protect([&] { std::rethrow_exception(inner); },
                             [] { throw parenlib::Failure("clean-up"); });
    });
    EXPECT_EQ(unwrap(raised), inner);
}

TEST(ExtendedExnTest, ExnStringForms) {
    // The space and the quotes force the sexp form to quote and escape the text, while "plain"
    // further down is read without quotes.
    const Exn_string::t text = "a \"b\"";
    EXPECT_EQ(Exn_string::to_string(text), "\"a \\\"b\\\"\"");
    EXPECT_EQ(Exn_string::of_string(Exn_string::to_string(text)), text);
    EXPECT_EQ(Exn_string::of_string("plain"), "plain");
    EXPECT_EQ(plinth::test::raised<parenlib::Failure>([] { Exn_string::of_string("(a b)"); }),
              "of_string failed on (a b) with (Parenlib.Conv.Of_sexp_error (Failure "
              "\"string_of_sexp: atom needed\") (a b))");
    EXPECT_EQ(Exn_string::sexp_of_t(text), parenlib::Sexp::atom(text));
    EXPECT_EQ(Exn_string::t_of_sexp(parenlib::Sexp::atom("x")), "x");
    // of_exn gives the sexp rendering, unlike to_string, which gives "Failure: boom" for the same
    // exception.
    EXPECT_EQ(Exn_string::of_exn(ptr_of(parenlib::Failure("boom"))), "(Failure boom)");

    using Bin = Exn_string::Bin_io;
    wirepack::Common::buf b = wirepack::Utils::bin_dump(Bin::bin_writer_t, text);
    // The text has 5 characters, so the dump is 6 bytes: a length byte holding 5, then the
    // characters.
    EXPECT_EQ(b.length(), 1 + static_cast<int64_t>(text.size()));
    EXPECT_EQ(b.get(0), text.size());
    wirepack::Common::pos p = 0;
    EXPECT_EQ(Bin::bin_t.reader.read(b, p), text);
    EXPECT_EQ(p, b.length());
    EXPECT_EQ(Bin::bin_size_t(text), b.length());
    wirepack::Common::buf c(b.length() + 1);
    // Writing 6 bytes from position 1 returns the next free position, 7, which is the length of
    // the buffer.
    EXPECT_EQ(Bin::bin_write_t(c, 1, text), c.length());
    p = 1;
    EXPECT_EQ(Bin::bin_read_t(c, p), text);
    // The pointer form starts again at the front of the same buffer, so it ends one byte before
    // the buffer does.
    EXPECT_EQ(Bin::bin_write_t_(c.data(), c.data() + c.length(), text), c.data() + b.length());
    const unsigned char* cursor = c.data();
    EXPECT_EQ(Bin::bin_read_t_(&cursor, c.data() + c.length()), text);
    EXPECT_THROW(Bin::bin_read_t__(&cursor, c.data() + c.length(), 0),
                 wirepack::Unsafe_read_c::Error);
}

}  // namespace
}  // namespace plinth_extended::Extended_exn
