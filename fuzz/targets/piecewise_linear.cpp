// Piecewise-linear functions over float and integer keys, in text or binary form (the first
// input byte picks). Text that reads has sorted knots without NaN, prints to text that reads
// back equal and writes to bytes that read back equal; bytes that read, read back equal once
// written, and the function is evaluated at each knot. Refused text fails with a conversion
// error, refused bytes with the form's documented read errors.
#include "base/plinth/lib/utility/piecewise_linear.hpp"

#include <cstring>
#include <string>
#include <variant>

#include "base/sexp/core/bigstring.hpp"
#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Pl = plinth::Piecewise_linear;

bool piecewise_linear_documented(const wirepack::Common::Read_error_code::t& code) {
    using C = wirepack::Common::Read_error_code::constant;
    const auto* c = std::get_if<C>(&code);
    return c != nullptr &&
           (*c == C::Nat0_code || *c == C::Nat0_overflow || *c == C::Array_too_long);
}

// Bit for bit, so that NaN equals itself.
bool piecewise_linear_same(const Pl::t& a, const Pl::t& b) {
    return a.knots.size() == b.knots.size() &&
           (a.knots.empty() ||
            std::memcmp(a.knots.data(), b.knots.data(), a.knots.size() * sizeof a.knots[0]) == 0);
}

void piecewise_linear_writes_back(const Pl::t& f) {
    using Io = Pl::Float::Bin_io;
    fuzz::require(piecewise_linear_same(
                      fuzz::Binary_reads::reads_back(f, Io::bin_writer_t, Io::bin_read_t), f),
                  "a written function reads back equal");
}

template <typename M>
void piecewise_linear_text(std::string_view rest) {
    if (auto f = fuzz::Binary_reads::of_text(rest, M::t_of_sexp)) {
        fuzz::require(!f->knots.empty(), "a function read has knots");
        for (std::size_t i = 0; i < f->knots.size(); ++i) {
            fuzz::require(f->knots[i] == f->knots[i], "a function read holds no NaN");
            fuzz::require(i == 0 || f->knots[i - 1].first <= f->knots[i].first,
                          "a function read has its knots sorted");
        }
        fuzz::require(piecewise_linear_same(M::t_of_sexp(M::sexp_of_t(*f)), *f),
                      "a printed function reads back equal");
        piecewise_linear_writes_back(*f);
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(piecewise_linear) {
    if (input.empty()) {
        return;
    }
    const std::string_view rest = input.substr(1);
    switch (static_cast<unsigned char>(input[0]) % 3) {
    case 0:
        piecewise_linear_text<Pl::Float>(rest);
        return;
    case 1:
        piecewise_linear_text<Pl::Int>(rest);
        return;
    default:
        break;
    }
    if (auto f =
            fuzz::Binary_reads::read(parenlib::Bigstring::of_string(rest),
                                     Pl::Float::Bin_io::bin_read_t, piecewise_linear_documented)) {
        piecewise_linear_writes_back(*f);
        for (const auto& [x, v] : f->knots) {
            if (x == x) {  // get refuses a NaN argument, as documented
                Pl::Float::get(*f, x);
            }
        }
    }
}
