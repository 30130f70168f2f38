// File sizes and the verified integer types, from text. A size read prints to a text that
// reads back to it; the atom reader agrees with the text reader; a
// refusal fails with one of the documented texts. A verified value read from text or atom
// satisfies its sign, and reads back from its own S-expression.
#include <string>

#include "base/plinth/extended/lib/core/extended_int64.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Int64 = plinth_extended::Extended_int64;
namespace Filesize = Int64::Filesize;

bool filesize_documented(const std::string& m) {
    return m == "Int.filsize_of_string: empty string" || m == "int_of_string" ||
           m.starts_with("file_size_of_string: unknown size suffix ");
}

template <typename V, typename Holds>
void filesize_verified(std::string_view input, Holds holds) {
    try {
        const auto x = V::of_string(input);
        fuzz::require(holds(static_cast<int64_t>(x)), "a verified value satisfies its check");
        fuzz::require(static_cast<int64_t>(V::t_of_sexp(V::sexp_of_t(x))) ==
                          static_cast<int64_t>(x),
                      "a verified value reads back");
    } catch (const parenlib::Failure&) {
    }
    try {
        const auto x = V::t_of_sexp(parenlib::Sexp::atom(std::string(input)));
        fuzz::require(holds(static_cast<int64_t>(x)), "a verified atom satisfies its check");
    } catch (const parenlib::Conv::Of_sexp_error&) {
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(filesize) {
    std::optional<int64_t> read;
    std::string failure;
    try {
        read = Filesize::of_string(input);
    } catch (const parenlib::Failure& e) {
        failure = e.message();
        fuzz::require(filesize_documented(failure), "of_string fails with a documented text");
    }
    if (read) {
        fuzz::require(Filesize::of_string(Filesize::to_string(*read)) == *read,
                      "a size's text reads back");
    }
    try {
        const int64_t x = Filesize::t_of_sexp(parenlib::Sexp::atom(std::string(input)));
        fuzz::require(read && x == *read, "an atom reads as its text does");
    } catch (const parenlib::Conv::Of_sexp_error&) {
        fuzz::require(!read, "an atom is refused as its text is");
    }
    filesize_verified<Int64::Pos>(input, [](int64_t x) { return x > 0; });
    filesize_verified<Int64::Pos0>(input, [](int64_t x) { return x >= 0; });
    filesize_verified<Int64::Neg>(input, [](int64_t x) { return x < 0; });
    filesize_verified<Int64::Neg0>(input, [](int64_t x) { return x <= 0; });
}
