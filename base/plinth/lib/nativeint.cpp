/*
 * Converts text and S-expressions to native integers through shared helpers at a width of 64, and
 * floats through Int64.
 */
#include "base/plinth/lib/nativeint.hpp"

#include "base/plinth/lib/int64.hpp"

namespace plinth::Nativeint {

t of_string(std::string_view s) {
    if (auto v = detail::parse_int(s, 64)) {
        return *v;
    }
    throw parenlib::Failure("int_of_string");
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return detail::int_of_sexp(s, "nativeint", 64);
}

t of_float(double x) {
    return Int64::of_float(x);
}

}  // namespace plinth::Nativeint
