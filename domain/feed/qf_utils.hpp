#pragma once

// Vendor texts for trade sizes, prices and trade exchanges. A price is a decimal float, a
// fraction "n/d", or a whole number, one blank and a fraction ("-1 3/8"). The parsers raise on
// malformed text; the exchange mappers never fail: an unmapped code is `Unknown_exchange`.

#include <cstdint>
#include <string_view>

#include "domain/tick/tick_trade_exchange.hpp"

namespace tolvar::Qf_utils {

// The largest native integer, 2^62 - 1, and its 32-bit clamp.
inline constexpr int64_t max_size = 4611686018427387903;
inline constexpr int64_t max_size_int64 = max_size;
inline constexpr int32_t max_size_int32 = 2147483647;

// A non-negative size; 64-bit values beyond `max_size` are clamped to it. Failure
// "int_of_string" for a text outside the 64-bit integer syntax, Invalid_argument
// "size_of_string: negative size: <n>" for a negative one.
int64_t size_of_string_exn(std::string_view text);

// "n/d" as n divided by d in doubles: 1/0 is infinite, 0/0 NaN. Invalid_argument
// "float_of_frac: <text>" without a "/", Failure "int_of_string" for a bad n or d.
double float_of_frac_exn(std::string_view text);

// A fraction when the text holds a "/", else a float (Invalid_argument "Float.of_string ...").
double float_of_term_exn(std::string_view text);

// A text with a blank is a whole number and a fraction; the fraction takes the whole part's
// sign, so "-1 3/8" and "-1 -3/8" are -1.375 (under an unsigned whole part the fraction keeps
// its own: "1 -3/8" is 0.625). Otherwise `float_of_term_exn`.
double price_of_string_exn(std::string_view text);

// A Reuters exchange number; an unmapped one is `Unknown_exchange` of its decimal text.
Tick_trade_exchange::t trade_exchange_of_reuters_int(int64_t code);
// The text read as a native integer, then as above ("007" is 7); a text that is no integer is
// `Unknown_exchange` of the text.
Tick_trade_exchange::t trade_exchange_of_reuters_code(std::string_view text);
// An Activ code, compared exactly; any other text is `Unknown_exchange` of the text.
Tick_trade_exchange::t trade_exchange_of_activ_code(std::string_view text);

}  // namespace tolvar::Qf_utils
