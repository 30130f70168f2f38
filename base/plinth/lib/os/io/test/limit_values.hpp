#pragma once

// The values at the edges of the system's integer types that the limit tests hand to calls,
// 2^31 and 2^32 just past `int` and `unsigned`, 2^62 near the library's own integers' edge;
// and the rendering of the refusal they expect.

#include <cstdint>
#include <string>

#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::test::limits {

inline constexpr int64_t two_31 = int64_t{1} << 31;
inline constexpr int64_t two_32 = int64_t{1} << 32;
inline constexpr int64_t two_62 = int64_t{1} << 62;

// How a system error `message` of `call` with the argument text `argument` is rendered.
inline std::string error_text(const std::string& message, const std::string& call,
                              const std::string& argument) {
    using parenlib::Sexp::atom;
    return parenlib::Sexp::to_string(
        parenlib::Sexp::list({atom("Unix.Unix_error"), atom(message), atom(call), atom(argument)}));
}
inline std::string invalid(const std::string& call, const std::string& argument) {
    return error_text("Invalid argument", call, argument);
}

}  // namespace plinth::test::limits
