#pragma once

// Helpers shared by the list tests.

#include <cstdint>
#include <exception>
#include <string>

#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::test::list_support {

using ints = List::t<int64_t>;
using List::bound_kind;
inline constexpr bound_kind inc = bound_kind::inclusive;
inline constexpr bound_kind exc = bound_kind::exclusive;

// The message of the Invalid_argument (or Failure) `f` raises, or "no exception".
template <typename F>
std::string message_of(F&& f) {
    try {
        f();
    } catch (const parenlib::Text_exception& e) {
        return e.message();
    }
    return "no exception";
}

// The machine form of the exception `f` raises, or "no exception".
template <typename F>
std::string rendering_of(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e));
    }
    return "no exception";
}

inline int cmp_int(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

inline parenlib::Sexp::t sexp_of_int(int64_t x) {
    return parenlib::Conv::sexp_of_int(x);
}
inline std::string mach(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string_mach(s);
}

}  // namespace plinth::test::list_support
