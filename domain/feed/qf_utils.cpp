/*
 * Turns vendor texts into sizes, prices and exchanges. Prices go down a chain: a blank splits off
 * a whole number, a slash selects the fraction reader, and the rest is read as a plain float.
 * Exchange codes are looked up in two constant tables, and a miss is returned as a value carrying
 * the code, where the number parsers throw.
 */
#include "domain/feed/qf_utils.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace tolvar::Qf_utils {

int64_t size_of_string_exn(std::string_view text) {
    try {
        const int64_t n = parenlib::Conv::int_of_string(text);
        if (n >= 0) {
            return n;
        }
    } catch (const parenlib::Failure&) {
        // Beyond 63 bits, or wrapped negative by a base prefix: the 64-bit reading decides.
    }
    // 4611686018427387904 is one past the native range: the first reading fails, this one succeeds
    // and the last line clamps it to `max_size`. "-5" parses both times and is refused below.
    const int64_t n = parenlib::Conv::int64_of_string(text);
    if (n < 0) {
        throw parenlib::Invalid_argument("size_of_string: negative size: " + std::to_string(n));
    }
    return n > max_size_int64 ? max_size : n;
}

double float_of_frac_exn(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        throw parenlib::Invalid_argument("float_of_frac: " + std::string(text));
    }
    const int64_t den = parenlib::Conv::int_of_string(text.substr(slash + 1));
    const int64_t num = parenlib::Conv::int_of_string(text.substr(0, slash));
    // Both sides become doubles before dividing: 3/8 gives 0.375 rather than 0, and a zero
    // denominator never reaches an integer division.
    return static_cast<double>(num) / static_cast<double>(den);
}

double float_of_term_exn(std::string_view text) {
    if (text.find('/') != std::string_view::npos) {
        return float_of_frac_exn(text);
    }
    return plinth::Float::of_string(text);
}

double price_of_string_exn(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
        return float_of_term_exn(text);
    }
    // After a blank a fraction is required, so "1 5" throws for want of a slash.
    const double frac = float_of_frac_exn(text.substr(blank + 1));
    const std::string_view whole_text = text.substr(0, blank);
    // The sign is tested on the text because "-0" converts to a plain 0: "-0 3/8" gives 0 - 0.375
    // = -0.375.
    const auto whole = static_cast<double>(parenlib::Conv::int_of_string(whole_text));
    // A negative whole part, "-0" included, carries the fraction away from zero whatever the
    // fraction's own sign: "-1 3/8" and "-1 -3/8" are both -1.375.
    return whole_text.starts_with('-') ? whole - std::fabs(frac) : whole + frac;
}

namespace {
using Tick_trade_exchange::named;

constexpr std::pair<int64_t, named> reuters_exchanges[] = {
    {1, named::Amex},   {2, named::Nyse},       {3, named::Nasdaq_bx}, {4, named::Nsx},
    {5, named::Arca},   {6, named::Nasdaq_psx}, {7, named::Nasdaq},    {8, named::Cmx},
    {18, named::Cbsx},  {37, named::Ise},       {43, named::Nasdaq},   {53, named::Adf},
    {217, named::Bats},
};
constexpr std::pair<std::string_view, named> activ_exchanges[] = {
    {"A", named::Amex}, {"B", named::Nasdaq_bx},  {"BT", named::Bats},  {"BY", named::Bats_y},
    {"C", named::Nsx},  {"DA", named::Edga},      {"DX", named::Edgx},  {"MW", named::Cmx},
    {"N", named::Nyse}, {"PA", named::Arca},      {"Q", named::Nasdaq}, {"QD", named::Adf},
    {"W", named::Cbsx}, {"X", named::Nasdaq_psx}, {"Y", named::Ise},
};

// A linear scan. The pointer leads into a constant table with static lifetime, so it stays valid
// after the return; null means no match. Keys must match whole: "B" does not take "BT".
template <typename K, std::size_t N>
const named* qf_utils_lookup(const std::pair<K, named> (&table)[N], const K& key) {
    const auto* it = std::find_if(std::begin(table), std::end(table),
                                  [&](const auto& entry) { return entry.first == key; });
    return it == std::end(table) ? nullptr : &it->second;
}
}  // namespace

Tick_trade_exchange::t trade_exchange_of_reuters_int(int64_t code) {
    if (const named* e = qf_utils_lookup(reuters_exchanges, code)) {
        return *e;
    }
    return Tick_trade_exchange::Unknown_exchange{std::to_string(code)};
}

Tick_trade_exchange::t trade_exchange_of_reuters_code(std::string_view text) {
    int64_t code = 0;
    try {
        code = parenlib::Conv::int_of_string(text);
    } catch (const parenlib::Failure&) {
        // Text that is not a number is kept as written, whereas an unmapped number loses its
        // spelling: "099" comes back as "99".
        return Tick_trade_exchange::Unknown_exchange{std::string(text)};
    }
    return trade_exchange_of_reuters_int(code);
}

Tick_trade_exchange::t trade_exchange_of_activ_code(std::string_view text) {
    if (const named* e = qf_utils_lookup(activ_exchanges, text)) {
        return *e;
    }
    return Tick_trade_exchange::Unknown_exchange{std::string(text)};
}

}  // namespace tolvar::Qf_utils
