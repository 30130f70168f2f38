/*
 * Writes and reads the fixed-width decimal fields of time texts, combines hours, minutes and
 * seconds into one float, and breaks a time down into calendar fields. The three writers differ
 * only in width, limit and message and pass through one checked copy from a digit table built on
 * first use. The readers mirror them, taking one bounds-checked digit at a time, with four digits
 * read as two pairs.
 */
#include "base/plinth/lib/time/time_internal.hpp"

#include <array>
#include <cerrno>

#include "base/plinth/lib/text/char.hpp"

namespace plinth::Time_internal {

namespace {

// The digits of 0..9999, four per entry; the two- and three-digit writers copy the tail.
const std::array<char, 40000>& digit_table() {
    // Built once, on the first call, and only read afterwards; the language makes that
    // initialisation safe between threads. Entry n starts at 4 * n, so 37 is stored as "0037" from
    // index 148.
    static const std::array<char, 40000> table = [] {
        std::array<char, 40000> d{};
        for (int i = 0; i < 10000; ++i) {
            d[4 * i] = static_cast<char>('0' + i / 1000);
            d[4 * i + 1] = static_cast<char>('0' + i / 100 % 10);
            d[4 * i + 2] = static_cast<char>('0' + i / 10 % 10);
            d[4 * i + 3] = static_cast<char>('0' + i % 10);
        }
        return d;
    }();
    return table;
}

void blit_digits(std::string& buf, size_t pos, int64_t n, int64_t k, int64_t limit,
                 const char* message) {
    if (n < 0 || n >= limit) {
        throw parenlib::Invalid_argument(message + std::to_string(n));
    }
    // Testing `pos` first keeps the unsigned subtraction from wrapping. Both checks precede the
    // copy, so a failing call leaves the buffer untouched.
    if (pos > buf.size() || buf.size() - pos < static_cast<size_t>(k)) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
    // Skips the leading zeros that the width leaves out: n = 37 with k = 2 starts at 148 + 2 and
    // copies "37".
    const char* digits = digit_table().data() + 4 * n + (4 - k);
    for (int64_t i = 0; i < k; ++i) {
        buf[pos + static_cast<size_t>(i)] = digits[i];
    }
}

int64_t digit_at(std::string_view s, size_t pos) {
    if (pos >= s.size()) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
    return Char::get_digit_exn(s[pos]);
}

}  // namespace

void blit_two_digits(std::string& buf, size_t pos, int64_t n) {
    blit_digits(buf, pos, n, 2, 100, "Time.string_of_int_2_digits: argument must be (0, 99) ");
}

void blit_three_digits(std::string& buf, size_t pos, int64_t n) {
    blit_digits(buf, pos, n, 3, 1000, "Time.string_of_int_3_digits: argument must be (0, 999) ");
}

void blit_four_digits(std::string& buf, size_t pos, int64_t n) {
    blit_digits(buf, pos, n, 4, 10000, "Time.string_of_int_4_digits: argument must be (0, 9999) ");
}

int64_t parse_two_digits(std::string_view s, size_t pos) {
    int64_t tens = digit_at(s, pos);
    return 10 * tens + digit_at(s, pos + 1);
}

int64_t parse_four_digits(std::string_view s, size_t pos) {
    int64_t high = parse_two_digits(s, pos);
    return 100 * high + parse_two_digits(s, pos + 2);
}

double float_of_hh_mm_ss(int64_t hh, int64_t mm, double ss) {
    // Exact in a wider integer for every count; only the conversion rounds.
    using wide = __int128;
    if (hh >= 0) {
        return static_cast<double>(60 * (60 * wide{hh} + mm)) + ss;
    }
    // With negative hours the minutes and seconds add to the magnitude: -5, 30, 0 gives 60 * (-300
    // - 30) = -19800. An hour of 0 carries no sign, so it takes the branch above.
    return static_cast<double>(60 * (60 * wide{hh} - mm)) - ss;
}

Plinth_unix::tm to_tm(t time) {
    if (auto r = Plinth_unix::detail::localtime_opt(time)) {
        return *r;
    }
    Plinth_unix::unix_error(EINVAL, "localtime", "");
}

Plinth_unix::tm to_tm_utc(t time) {
    if (auto r = Plinth_unix::detail::gmtime_opt(time)) {
        return *r;
    }
    Plinth_unix::unix_error(EINVAL, "gmtime", "");
}

}  // namespace plinth::Time_internal
