/*
 * Narrows integers by comparing them with the target's limits while still 64 bits wide and casting
 * only afterwards; the option and raising forms apply the same test and differ in how they report
 * failure. Digit grouping works on decimal text, and the S-expression form applies it when the
 * process-wide style switch asks.
 */
#include "base/plinth/lib/numbers/int_conversions.hpp"

#include "base/sexp/core/exception.hpp"

namespace plinth::Int_conversions {

namespace {

template <typename A>
[[noreturn]] void out_of_range(const char* from, const char* to, A x) {
    throw parenlib::Failure(std::string("conversion from ") + from + " to " + to +
                            " failed: " + std::to_string(x) + " is out of range");
}

template <typename B, typename A>
std::optional<B> checked(A x, int64_t lo, int64_t hi) {
    // Both bounds are inclusive, and testing before the cast means the cast never changes the
    // value.
    if (lo <= x && x <= hi) {
        return static_cast<B>(x);
    }
    return std::nullopt;
}

template <typename B, typename A>
B checked_exn(A x, int64_t lo, int64_t hi, const char* from, const char* to) {
    if (lo <= x && x <= hi) {
        return static_cast<B>(x);
    }
    out_of_range(from, to, x);
}

constexpr int64_t i32_min = INT32_MIN;
constexpr int64_t i32_max = INT32_MAX;

}  // namespace

std::optional<int32_t> int_to_int32(int64_t x) {
    return checked<int32_t>(x, i32_min, i32_max);
}
int32_t int_to_int32_exn(int64_t x) {
    return checked_exn<int32_t>(x, i32_min, i32_max, "int", "int32");
}
std::optional<int64_t> int32_to_int(int32_t x) {
    return x;
}
int64_t int32_to_int_exn(int32_t x) {
    return x;
}
// Source and result share the same storage type, so only the range test separates them: 2^62 gives
// none although an int64_t holds it.
std::optional<int64_t> int64_to_int(int64_t x) {
    return checked<int64_t>(x, int_min, int_max);
}
int64_t int64_to_int_exn(int64_t x) {
    return checked_exn<int64_t>(x, int_min, int_max, "int64", "int");
}
std::optional<int64_t> nativeint_to_int(int64_t x) {
    return checked<int64_t>(x, int_min, int_max);
}
int64_t nativeint_to_int_exn(int64_t x) {
    return checked_exn<int64_t>(x, int_min, int_max, "nativeint", "int");
}
std::optional<int32_t> int64_to_int32(int64_t x) {
    return checked<int32_t>(x, i32_min, i32_max);
}
int32_t int64_to_int32_exn(int64_t x) {
    return checked_exn<int32_t>(x, i32_min, i32_max, "int64", "int32");
}
std::optional<int32_t> nativeint_to_int32(int64_t x) {
    return checked<int32_t>(x, i32_min, i32_max);
}
int32_t nativeint_to_int32_exn(int64_t x) {
    return checked_exn<int32_t>(x, i32_min, i32_max, "nativeint", "int32");
}
std::optional<int64_t> int64_to_nativeint(int64_t x) {
    return x;
}
int64_t int64_to_nativeint_exn(int64_t x) {
    return x;
}

std::string insert_delimiter(std::string_view s, char delimiter) {
    const size_t n = s.size();
    if (n <= 3) {
        return std::string(s);
    }
    const bool has_sign = s[0] == '+' || s[0] == '-';
    const size_t digits = has_sign ? n - 1 : n;
    // One less than the number of groups: 6 digits need 1 delimiter, 7 need 2. At least 3 digits
    // remain here, so the subtraction cannot wrap.
    const size_t delimiters = (digits - 1) / 3;
    std::string r(n + delimiters, delimiter);
    size_t dst = r.size();
    int counter = 3;
    // Copies from the right and stops before a sign: "-1234567" has 8 bytes and gets 2 delimiters,
    // so 10 slots are filled down to index 1, giving "-1_234_567".
    for (size_t src = n; src > (has_sign ? 1u : 0u); --src) {
        if (counter == 0) {
            --dst;  // the delimiter is already there
            counter = 3;
        }
        r[--dst] = s[src - 1];
        --counter;
    }
    if (has_sign) {
        // The loop left the fill character in slot 0, so the sign has to be written over it.
        r[0] = s[0];
    }
    return r;
}

parenlib::Sexp::t Make::sexp_of_t(std::string decimal) {
    // Relaxed order is enough because only the switch's own value matters; no other data is
    // published through it.
    if (int_sexp_style.load(std::memory_order_relaxed) == sexp_style::Underscores) {
        return parenlib::Sexp::atom(insert_underscores(decimal));
    }
    return parenlib::Sexp::atom(std::move(decimal));
}

}  // namespace plinth::Int_conversions
