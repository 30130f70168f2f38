/*
 * Implements the non-template parts of the prelude: text forms of its exceptions, the decimal
 * converters, and converters for the access types that throw whatever they are given. A decimal is
 * written as a rounded atom, and reading one rejects lists, NaN and infinities. detail::init
 * registers how three of the exceptions render, so it must run before those forms can be used.
 */
#include "base/plinth/lib/prelude/common.hpp"

#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Common {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

std::string C_malloc_exn::generic_text() const {
    return parenlib::exn_type_name(*this) + "(" + parenlib::generic_arg(errno_) + ", " +
           parenlib::generic_arg(size_) + ")";
}

const parenlib::Sexp::t& sexp_of_any_underscore() {
    // Built on first use and shared by later calls, so the returned reference stays valid after
    // the call.
    static const parenlib::Sexp::t underscore = atom("_");
    return underscore;
}

parenlib::Sexp::t sexp_of_decimal(decimal d) {
    // Twelve significant digits can lose precision: 0.1 + 0.2 is written as 0.3, and 1234567890123
    // as 1.23456789012E+12.
    return atom(parenlib::format("%.12G", d));
}

decimal decimal_of_sexp(const parenlib::Sexp::t& s) {
    // Lists are refused first, since only an atom has text to parse.
    if (s.is_list()) {
        parenlib::Conv::of_sexp_error("decimal_of_sexp: Expected Atom, found List", s);
    }
    double d = Float::of_string(s.text());
    if (!Float::is_finite(d)) {
        // The message is the exception's text, the node a new atom of the input text.
        parenlib::Conv::of_sexp_error(
            Exn::to_string(std::make_exception_ptr(detail::Decimal_nan_or_inf())), atom(s.text()));
    }
    return d;
}

namespace {
// Throwing lets the of_sexp functions declare a return type whose only declared constructor is
// deleted.
[[noreturn]] void cannot_convert(const char* name) {
    throw parenlib::Failure(std::string("attempt to convert abstract type ") + name);
}
// The comparisons of all three name read_only: the other two are its aliases.
[[noreturn]] void cannot_compare() {
    throw parenlib::Failure(
        "Compare called on the type read_only, which is abtract in an implementation.");
}
}  // namespace

read_only read_only_of_sexp(const parenlib::Sexp::t&) {
    cannot_convert("read_only");
}
parenlib::Sexp::t sexp_of_read_only(const read_only&) {
    cannot_convert("read_only");
}
int compare_read_only(const read_only&, const read_only&) {
    cannot_compare();
}
immutable immutable_of_sexp(const parenlib::Sexp::t&) {
    cannot_convert("immutable");
}
parenlib::Sexp::t sexp_of_immutable(const immutable&) {
    cannot_convert("immutable");
}
int compare_immutable(const immutable&, const immutable&) {
    cannot_compare();
}
read_write read_write_of_sexp(const parenlib::Sexp::t&) {
    cannot_convert("read_write");
}
parenlib::Sexp::t sexp_of_read_write(const read_write&) {
    cannot_convert("read_write");
}
int compare_read_write(const read_write&, const read_write&) {
    cannot_compare();
}

void detail::init() {
    using parenlib::Conv::Exn_converter::add_auto;
    // This one carries no message, so it renders as a bare atom; a Bug with message x becomes
    // (common.Bug x).
    add_auto<Decimal_nan_or_inf>(
        [](const Decimal_nan_or_inf&) { return atom("common.Decimal_nan_or_inf"); });
    add_auto<Unimplemented>([](const Unimplemented& e) {
        return list({atom("common.Unimplemented"), atom(e.message())});
    });
    add_auto<Bug>([](const Bug& e) { return list({atom("common.Bug"), atom(e.message())}); });
}

}  // namespace plinth::Common
