/*
 * Checks how exceptions become s-expressions: registered ones through the name and converters
 * given at registration, an unregistered one through its generic text. Registration has to come
 * before rendering.
 */
#include "base/sexp/conv/exn_magic.hpp"

#include <string>

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace demo {
class Decimal_nan_or_inf : public parenlib::Exception {};
class Finally : public parenlib::Exn_magic::exn<Finally, std::exception_ptr, std::exception_ptr> {
    using exn::exn;
};
class Named : public parenlib::Exn_magic::exn<Named, std::string> {
    using exn::exn;
};
// Has no printable form, so the generic text shows it as an underscore.
struct Opaque_thing {};
class Mixed
    : public parenlib::Exn_magic::exn<Mixed, int64_t, std::string, double, Opaque_thing, char> {
    using exn::exn;
};
}  // namespace demo

namespace parenlib::Exn_magic {
namespace {

std::string render(const std::exception& e) {
    return Sexp::to_string(Conv::sexp_of_exn(e));
}

// Fixes the argument type to exception_ptr, giving register2 one concrete function for both
// carried values.
Sexp::t exn_sexp(const std::exception_ptr& e) {
    return Conv::sexp_of_exn(e);
}

TEST(ExnMagic, ArgumentlessExceptionPrintsAsItsName) {
    register_(demo::Decimal_nan_or_inf(), "common.Decimal_nan_or_inf");
    EXPECT_EQ(render(demo::Decimal_nan_or_inf()), "common.Decimal_nan_or_inf");
}

TEST(ExnMagic, CarriedValuesPrintThroughTheirConverters) {
    register2<demo::Finally>("exn.Finally", exn_sexp, exn_sexp);
    register1<demo::Named>("exn.Named", Conv::sexp_of_string);
    // The carried exceptions are rendered by the same conversion, which nests their output inside
    // the outer list.
    demo::Finally f(std::make_exception_ptr(Failure("a")), std::make_exception_ptr(Not_found()));
    EXPECT_EQ(render(f), "(exn.Finally(Failure a)Not_found)");
    EXPECT_EQ(render(demo::Named("x y")), "(exn.Named\"x y\")");
    EXPECT_EQ(magic_field<1>(demo::Named("n")), "n");
}

TEST(ExnMagic, UnregisteredDeclaredExceptionShowsItsCarriedValues) {
    demo::Mixed m(-3, "s\"", 2.0, demo::Opaque_thing{}, 'A');
    // The double keeps its trailing point and the char appears as its code, 65.
    EXPECT_EQ(m.generic_text(), "demo::Mixed(-3, \"s\\\"\", 2., _, 65)");
    // Field numbers start at 1, so 3 selects the double.
    EXPECT_EQ(magic_field<3>(m), 2.0);
}

}  // namespace
}  // namespace parenlib::Exn_magic
