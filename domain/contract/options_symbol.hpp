#pragma once

// What option underlyings and contracts need of the caller's symbol type, given as a traits
// type: `t`, `compare`, `sexp_of_t`, `t_of_sexp` and the unsafe binary converters
// (`bin_size_t`, `bin_write_t_`, `bin_read_t_`), as a module's `Bin_io` offers them.

#include <concepts>
#include <cstdint>

#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace tolvar::Options {

template <typename S>
concept symbol_traits = requires(const typename S::t& a, const parenlib::Sexp::t& s,
                                 wirepack::sptr p, wirepack::eptr e, wirepack::sptr_ptr c) {
    { S::compare(a, a) } -> std::convertible_to<int>;
    { S::sexp_of_t(a) } -> std::convertible_to<parenlib::Sexp::t>;
    { S::t_of_sexp(s) } -> std::convertible_to<typename S::t>;
    { S::bin_size_t(a) } -> std::convertible_to<int64_t>;
    { S::bin_write_t_(p, e, a) } -> std::same_as<wirepack::sptr>;
    { S::bin_read_t_(c, e) } -> std::convertible_to<typename S::t>;
};

// The symbol's S-expression converters in the shape the derived converters take.
template <symbol_traits S>
struct symbol_conv {
    static parenlib::Sexp::t sexp_of(const typename S::t& x) { return S::sexp_of_t(x); }
    static typename S::t of_sexp(const parenlib::Sexp::t& s) { return S::t_of_sexp(s); }
};

}  // namespace tolvar::Options
