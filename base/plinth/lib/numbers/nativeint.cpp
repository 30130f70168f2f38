/*
 * Reads nativeints from text, S-expressions and doubles by delegation; `of_float` takes its
 * truncation and its out-of-range result from `Int64`.
 */
#include "base/plinth/lib/numbers/nativeint.hpp"

#include "base/plinth/lib/numbers/int64.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth::Nativeint {

t of_string(std::string_view s) {
    return parenlib::Conv::int64_of_string(s);
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::nativeint_of_sexp(s);
}

t of_float(double x) {
    return Int64::of_float(x);
}

}  // namespace plinth::Nativeint
