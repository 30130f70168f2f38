#pragma once

// Private helpers of the time and calendar modules: number texts in the C locale, the
// readers of integers, floats and digits, exception rendering and the conversion-error
// raiser. They stand in for the string, number and S-expression services of the library
// until those exist, and follow the same texts, so callers need not change when they move.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sexp/exception.hpp"
#include "base/sexp/sexp.hpp"

namespace plinth::detail {

// A failure wrapped with a context text; rendered (exn.Reraised CONTEXT CAUSE).
class Reraised : public parenlib::Exception {
public:
    Reraised(std::string context, std::exception_ptr cause)
        : context_(std::move(context)), cause_(std::move(cause)) {}
    const std::string& context() const noexcept { return context_; }
    const std::exception_ptr& cause() const noexcept { return cause_; }

private:
    std::string context_;
    std::exception_ptr cause_;
};
// Registers the rendering of `Reraised`.
void register_reraised();

[[noreturn]] void failwith(std::string message);
[[noreturn]] void invalid_arg(std::string message);
// Raises the conversion error carrying `Failure message` and the very node `sexp`.
[[noreturn]] void of_sexp_error(std::string message, const parenlib::Sexp::t& sexp);

// The one-line human-readable text of an S-expression: atoms quoted only where needed, one
// blank between the elements of a list. Never recurses on the depth of `s`.
std::string sexp_to_string_hum(const parenlib::Sexp::t& s);
// The rendering of an exception as that text.
std::string exn_to_string(const std::exception& e);
std::string exn_to_string(const std::exception_ptr& e);

// C-locale printf conversions: "%g", "%f" (six decimals), "%.20G".
std::string format_g(double x);
std::string format_f(double x);
std::string format_G20(double x);
// The %S form: the text between double quotes with backslash escapes.
std::string quote_S(std::string_view s);

// The float parser: every '_' removed, the rest non-empty and wholly consumed by strtod in
// the C locale; else Invalid_argument "Float.of_string %s".
double float_of_string(std::string_view s);
// The native-integer parser: optional '-', optional 0x/0o/0b, digits with '_' after the
// first; the 63-bit range; else Failure "Int.of_string: %S".
int64_t int_of_string(std::string_view s);
// The value of a decimal digit; else Failure "Char.get_digit_exn %C: not a digit".
int char_get_digit_exn(char c);
// `s` cut at every `sep`, empty pieces kept.
std::vector<std::string> split(std::string_view s, char sep);

// The record reader's walk: `sexp` must be a list of (name value) pairs naming each of
// `fields` once; `set(i, value)` converts the value of field i as it is met. Duplicates, then
// unknown names, then missing fields are reported with the location `loc`.
void read_record(std::string_view loc, const parenlib::Sexp::t& sexp,
                 const std::vector<std::string_view>& fields,
                 const std::function<void(size_t, const parenlib::Sexp::t&)>& set);

// The reader of an enumeration of constant constructors: the index of the atom among
// `names`, each also accepted with a lower-case first letter. Errors name `loc`: "unexpected
// sum tag", "sum tag does not take arguments", "a nested list is an invalid sum", "the empty
// list is an invalid sum".
size_t read_enum(std::string_view loc, const parenlib::Sexp::t& sexp,
                 const std::vector<std::string_view>& names);

// The integer atom's reader: "int_of_sexp: atom needed" for a list, "int_of_sexp: " and the
// parser's rendered failure for a bad atom.
int64_t int_of_sexp(const parenlib::Sexp::t& sexp);

// Floor division and the non-negative remainder.
inline int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline int64_t nonneg_mod(int64_t a, int64_t b) {
    int64_t r = a % b;
    return r < 0 ? r + b : r;
}

}  // namespace plinth::detail
