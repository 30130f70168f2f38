#pragma once

// Where the integer representations meet: conversions between the native integer (63 bits),
// int32, int64 and nativeint (64 bits); digit grouping; and the integer S-expression style
// switch read by every integer `sexp_of_t`.
//
// Checked conversions come in pairs: the option form gives none when the value does not fit,
// the `_exn` form raises Failure "conversion from <a> to <b> failed: <x> is out of range".

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/sexp/core/sexp.hpp"

namespace plinth::Int_conversions {

// The native integer's limits: 63 bits.
inline constexpr int64_t int_min = -(int64_t{1} << 62);
inline constexpr int64_t int_max = (int64_t{1} << 62) - 1;

// Total conversions.
inline constexpr int64_t int_to_int64(int64_t x) {
    return x;
}
inline constexpr int64_t int_to_nativeint(int64_t x) {
    return x;
}
inline constexpr int64_t int32_to_int64(int32_t x) {
    return x;
}
inline constexpr int64_t int32_to_nativeint(int32_t x) {
    return x;
}
inline constexpr int64_t nativeint_to_int64(int64_t x) {
    return x;
}

// Checked conversions.
std::optional<int32_t> int_to_int32(int64_t x);
int32_t int_to_int32_exn(int64_t x);
std::optional<int64_t> int32_to_int(int32_t x);
int64_t int32_to_int_exn(int32_t x);
std::optional<int64_t> int64_to_int(int64_t x);
int64_t int64_to_int_exn(int64_t x);
std::optional<int64_t> nativeint_to_int(int64_t x);
int64_t nativeint_to_int_exn(int64_t x);
std::optional<int32_t> int64_to_int32(int64_t x);
int32_t int64_to_int32_exn(int64_t x);
std::optional<int32_t> nativeint_to_int32(int64_t x);
int32_t nativeint_to_int32_exn(int64_t x);
std::optional<int64_t> int64_to_nativeint(int64_t x);
int64_t int64_to_nativeint_exn(int64_t x);

// `s` with `delimiter` between groups of three bytes counted from the right, one leading
// '+' or '-' kept in front; texts of at most three bytes come back unchanged. The text is
// not validated.
std::string insert_delimiter(std::string_view s, char delimiter);
inline std::string insert_underscores(std::string_view s) {
    return insert_delimiter(s, '_');
}

enum class sexp_style { No_underscores, Underscores };
// The process-wide style switch, initially `No_underscores`; read afresh by every integer
// `sexp_of_t`.
inline std::atomic<sexp_style> int_sexp_style{sexp_style::No_underscores};

struct hum_options {
    char delimiter = '_';
};

// What `Make` gives an integer type from its decimal text: the grouped text, and the atom
// of the text (grouped when the switch says `Underscores`).
namespace Make {
inline std::string to_string_hum(std::string_view decimal, hum_options options = {}) {
    return insert_delimiter(decimal, options.delimiter);
}
parenlib::Sexp::t sexp_of_t(std::string decimal);
}  // namespace Make

}  // namespace plinth::Int_conversions
