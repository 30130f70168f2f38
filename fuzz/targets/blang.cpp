// Boolean expressions over strings, in text or binary form (the first input byte picks). Text
// that reads is in normal form, prints to text that reads back equal, and writes to bytes that
// read back equal; bytes that read, read back equal once written. Refused text fails with a
// conversion error, refused bytes with the form's documented read errors.
#include "base/plinth/lib/utility/blang.hpp"

#include <string>
#include <variant>

#include "base/plinth/lib/utility/blang_bin.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/conv.hpp"
#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Blang = plinth::Blang;
using blang_t = Blang::t<std::string>;
using blang_io = Blang::Bin_io<wirepack::Bin<std::string>>;

bool blang_equal(const blang_t& a, const blang_t& b) {
    return Blang::compare([](const std::string& x, const std::string& y) { return x.compare(y); },
                          a, b) == 0;
}

bool blang_documented(const wirepack::Common::Read_error_code::t& code) {
    using C = wirepack::Common::Read_error_code::constant;
    if (const auto* c = std::get_if<C>(&code)) {
        return *c == C::Nat0_code || *c == C::Nat0_overflow || *c == C::String_too_long;
    }
    const auto* s = std::get_if<wirepack::Common::Read_error_code::Sum_tag>(&code);
    return s != nullptr && s->type_name == Blang::bin_location;
}

void blang_writes_back(const blang_t& x) {
    fuzz::require(
        blang_equal(fuzz::Binary_reads::reads_back(x, blang_io::bin_writer_t, blang_io::bin_read_t),
                    x),
        "a written expression reads back equal");
}

}  // namespace

CHOMPLET_FUZZ_TARGET(blang) {
    if (input.empty()) {
        return;
    }
    const std::string_view rest = input.substr(1);
    if ((input[0] & 1) == 0) {
        const auto read = [](const parenlib::Sexp::t& s) {
            return Blang::t_of_sexp(parenlib::Conv::string_of_sexp, s);
        };
        if (auto x = fuzz::Binary_reads::of_text(rest, read)) {
            try {
                Blang::invariant(*x);
            } catch (const parenlib::Assert_failure&) {
                fuzz::fail("an expression read is in normal form");
            }
            // The text writes a chain of `and` (`or`) as one list, whatever its nesting, so
            // the text read back prints the same rather than nesting the same.
            const parenlib::Sexp::t printed = Blang::sexp_of_t(parenlib::Conv::sexp_of_string, *x);
            fuzz::require(Blang::sexp_of_t(parenlib::Conv::sexp_of_string, read(printed)) ==
                              printed,
                          "a printed expression reads back to the same text");
            blang_writes_back(*x);
        }
        return;
    }
    if (auto x = fuzz::Binary_reads::read(parenlib::Bigstring::of_string(rest),
                                          blang_io::bin_read_t, blang_documented)) {
        blang_writes_back(*x);
    }
}
