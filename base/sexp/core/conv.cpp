/*
 * Converts basic values to and from S-expressions and supplies the error helpers that converters
 * share. Integer text goes through parse_int, which tries a fast path for plain decimals, falls
 * back to the full grammar and then applies the range of the requested width. Text parsers raise
 * Failure, while the readers of S-expressions raise Of_sexp_error together with the value they
 * rejected. The format settings are atomics shared by all threads, but allowances for extra fields
 * are counted per thread.
 */
#include "base/sexp/core/conv.hpp"

#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include <locale.h>

#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/reader.hpp"

namespace parenlib::Conv {

namespace {

// Twenty significant digits exceed the 17 that suffice to tell any two doubles apart, so the text
// is exact enough to read back but can be long: 0.1 prints as 0.10000000000000000555.
std::string print_float_20g(double x) {
    return format("%.20G", x);
}

// Created once, on first use, and kept for the life of the program. It fixes "." as the decimal
// point whatever locale the program has set.
locale_t c_locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// How many bits the integer type has, for the range checks of the parsers.
enum class int_width { int63 = 63, int32 = 32, int64 = 64 };

int digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Larger than every base, so the callers' comparison with the base rejects the character.
    return 99;
}

[[noreturn]] void int_failure() {
    throw Failure("int_of_string");
}

// The full grammar: optional "-", optional base prefix, digits with "_". Sets the sign and
// the base; returns the magnitude.
uint64_t read_int_digits(std::string_view text, bool& negative, int& base) {
    std::size_t i = 0;
    negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    base = 10;
    // A prefix needs a character after the zero, so "0" alone stays decimal.
    if (i + 1 < text.size() && text[i] == '0') {
        switch (text[i + 1]) {
        case 'x':
        case 'X':
            base = 16;
            break;
        case 'o':
        case 'O':
            base = 8;
            break;
        case 'b':
        case 'B':
            base = 2;
            break;
        default:
            break;
        }
        if (base != 10) {
            i += 2;
        }
    }
    // The first character after sign and prefix must be a digit, so "", "-", "0x" and "_1" fail,
    // while "1_000" and even "1_" are accepted by the loop below.
    if (i >= text.size() || digit_value(text[i]) >= base) {
        int_failure();
    }
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == '_') {
            continue;
        }
        int d = digit_value(text[i]);
        if (d >= base) {
            int_failure();
        }
        // Catches magnitudes beyond 64 bits; narrower limits are left to parse_int.
        if (__builtin_mul_overflow(value, static_cast<uint64_t>(base), &value) ||
            __builtin_add_overflow(value, static_cast<uint64_t>(d), &value)) {
            int_failure();
        }
    }
    return value;
}

// Eight decimal digits, the first in the lowest byte: whether they are all digits, and
// their value.
bool eight_digits(uint64_t chunk) noexcept {
    // The first test admits the bytes 0x30 to 0x3F. Adding 6 carries 0x3A to 0x3F into 0x40 and
    // above, so the second leaves just the digits 0x30 to 0x39.
    return (chunk & 0xF0F0F0F0F0F0F0F0) == 0x3030303030303030 &&
           ((chunk + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) == 0x3030303030303030;
}
uint64_t eight_digits_value(uint64_t chunk) noexcept {
    chunk -= 0x3030303030303030;
    // Neighbouring digits are joined in parallel lanes, and each mask drops the lanes that hold
    // mixed pairs. For "12345678" this step gives 12, 34, 56, 78, the next gives 1234 and 5678,
    // and the last gives 12345678.
    chunk = (chunk * 10 + (chunk >> 8)) & 0x00FF00FF00FF00FF;
    chunk = (chunk * 100 + (chunk >> 16)) & 0x0000FFFF0000FFFF;
    return (chunk * 10000 + (chunk >> 32)) & 0xFFFFFFFF;
}

// Reads plain decimal text, an optional "-" and 1 to 19 digits, which cannot overflow 64 bits;
// false for anything else, which the full grammar reads.
bool read_plain_decimal(std::string_view text, bool& negative, uint64_t& value) {
    negative = !text.empty() && text[0] == '-';
    const char* p = text.data() + (negative ? 1 : 0);
    const char* const end = text.data() + text.size();
    // Nineteen nines are still below 2^64, so the arithmetic below needs no overflow check. Longer
    // text, even with leading zeros, goes to the full grammar.
    if (p == end || end - p > 19) {
        return false;
    }
    uint64_t v = 0;
    // The eight-digit step needs the first character in the lowest byte; on other machines the
    // loop after it reads all the digits.
    if constexpr (std::endian::native == std::endian::little) {
        for (; end - p >= 8; p += 8) {
            uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            if (!eight_digits(chunk)) {
                return false;
            }
            v = v * 100000000 + eight_digits_value(chunk);
        }
    }
    for (; p != end; ++p) {
        // Characters below "0" wrap round to large unsigned values, so one comparison rejects both
        // sides of the digit range.
        const auto d = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
        if (d > 9) {
            return false;
        }
        v = v * 10 + d;
    }
    value = v;
    return true;
}

int64_t parse_int(std::string_view text, int_width width) {
    bool negative = false;
    uint64_t value = 0;
    int base = 10;
    if (!read_plain_decimal(text, negative, value)) {
        // The fast path may have set `negative` before giving up; read_int_digits sets it afresh.
        value = read_int_digits(text, negative, base);
    }
    const unsigned bits = static_cast<unsigned>(width);
    const uint64_t half = uint64_t{1} << (bits - 1);  // 2^(bits-1)
    // Decimal text must fit the signed range: for 32 bits, 2147483647 and -2147483648 pass and
    // 2147483648 fails. Other bases may fill all the bits, so "0xFFFFFFFF" passes and becomes -1.
    // At 64 bits the digit reader has already refused anything larger, and a shift by 64 would be
    // undefined.
    if (base == 10) {
        if (negative ? value > half : value > half - 1) {
            int_failure();
        }
    } else if (bits < 64 && value >= (uint64_t{1} << bits)) {
        int_failure();
    }
    // Unsigned negation wraps modulo 2^64, so the most negative value needs no special case.
    uint64_t pattern = negative ? uint64_t{0} - value : value;
    // Sign-extend the low `bits` bits.
    if (bits < 64) {
        pattern &= (uint64_t{1} << bits) - 1;
        // If the top bit of the width is set, the bits above it are filled with ones. For 32 bits,
        // 0xFFFFFFFF becomes 64 one bits, which is -1.
        if ((pattern & half) != 0) {
            pattern |= ~((uint64_t{1} << bits) - 1);
        }
    }
    return static_cast<int64_t>(pattern);
}

}  // namespace

std::atomic<float_printer> default_float_printer{&print_float_20g};
std::atomic<bool> use_old_option_format{true};
std::atomic<bool> accept_old_option_format{true};
std::atomic<bool> check_extra_fields{true};

namespace {
// A count rather than a flag, so that allowances can nest: checking resumes on this thread when
// the last one ends. An allowance must therefore be destroyed on the thread that made it.
thread_local int64_t extra_fields_allowances = 0;
}  // namespace

Extra_fields_allowed::Extra_fields_allowed() {
    ++extra_fields_allowances;
}
Extra_fields_allowed::~Extra_fields_allowed() {
    --extra_fields_allowances;
}
bool extra_fields_checked() {
    // An allowance on this thread or the shared setting is enough to turn the check off. Relaxed
    // order suffices because the flag guards no other data.
    return extra_fields_allowances == 0 && check_extra_fields.load(std::memory_order_relaxed);
}

// Always throws, so callers such as bool_of_sexp need no return after it. The Failure travels
// inside the Of_sexp_error as its cause.
void of_sexp_error(std::string message, const Sexp::t& sexp) {
    throw Of_sexp_error(std::make_exception_ptr(Failure(std::move(message))), sexp);
}

void of_sexp_error_exn(std::exception_ptr e, const Sexp::t& sexp) {
    throw Of_sexp_error(std::move(e), sexp);
}

Sexp::t sexp_of_unit() {
    return Sexp::list(std::vector<Sexp::t>{});
}
Sexp::t sexp_of_bool(bool b) {
    return Sexp::atom(b ? "true" : "false");
}
Sexp::t sexp_of_string(std::string_view s) {
    return Sexp::atom(s);
}
Sexp::t sexp_of_char(char c) {
    return Sexp::atom(std::string(1, c));
}

namespace {
Sexp::t decimal_atom(int64_t n) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room and its error code needs no test. It writes no terminating NUL, hence the length taken
    // from r.ptr.
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, n);
    return Sexp::atom(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
}
void check_int(int64_t n) {
    // The limits are -2^62 and 2^62 - 1, the same 63-bit range that int_of_string accepts in
    // decimal, so whatever sexp_of_int writes can be read back.
    constexpr int64_t bound = int64_t{1} << 62;
    if (n < -bound || n >= bound) {
        int_failure();
    }
}
}  // namespace

std::string string_of_int(int64_t n) {
    check_int(n);
    return std::to_string(n);
}
Sexp::t sexp_of_int(int64_t n) {
    check_int(n);
    return decimal_atom(n);
}
Sexp::t sexp_of_int32(int32_t n) {
    return decimal_atom(n);
}
Sexp::t sexp_of_int64(int64_t n) {
    return decimal_atom(n);
}
Sexp::t sexp_of_nativeint(int64_t n) {
    return decimal_atom(n);
}

Sexp::t sexp_of_float(double x) {
    // The printer is loaded anew for each value, so a replacement takes effect from the next
    // conversion on. It must not be null.
    return Sexp::atom(default_float_printer.load(std::memory_order_relaxed)(x));
}

void unit_of_sexp(const Sexp::t& s) {
    if (s.is_atom() || !s.items().empty()) {
        of_sexp_error("unit_of_sexp: empty list needed", s);
    }
}

bool bool_of_sexp(const Sexp::t& s) {
    if (s.is_list()) {
        of_sexp_error("bool_of_sexp: atom needed", s);
    }
    const std::string& x = s.text();
    if (x == "true" || x == "True") {
        return true;
    }
    if (x == "false" || x == "False") {
        return false;
    }
    of_sexp_error("bool_of_sexp: unknown string", s);
}

std::string string_of_sexp(const Sexp::t& s) {
    if (s.is_list()) {
        of_sexp_error("string_of_sexp: atom needed", s);
    }
    return s.text();
}

char char_of_sexp(const Sexp::t& s) {
    if (s.is_list()) {
        of_sexp_error("char_of_sexp: atom needed", s);
    }
    // The size counts bytes, so a character that UTF-8 encodes in several bytes is refused.
    if (s.text().size() != 1) {
        of_sexp_error("char_of_sexp: atom string must contain one character only", s);
    }
    return s.text()[0];
}

int64_t int_of_string(std::string_view text) {
    return parse_int(text, int_width::int63);
}
int32_t int32_of_string(std::string_view text) {
    // The cast loses nothing, as parse_int has already limited the result to 32 signed bits.
    return static_cast<int32_t>(parse_int(text, int_width::int32));
}
int64_t int64_of_string(std::string_view text) {
    return parse_int(text, int_width::int64);
}

// Underscores are dropped wherever they stand, so "1_000.5" reads as 1000.5, and text made only of
// underscores fails like empty text. The rest follows strtod, which also takes hexadecimal floats,
// infinities and NaN.
double float_of_string(std::string_view text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
        if (c != '_') {
            cleaned.push_back(c);
        }
    }
    if (cleaned.empty()) {
        throw Failure("float_of_string");
    }
    char* end = nullptr;
    double x = strtod_l(cleaned.c_str(), &end, c_locale());
    // The whole text must be consumed: "1.5x" stops at the x, and an embedded NUL stops the scan
    // early, so both fail.
    if (end != cleaned.data() + cleaned.size()) {
        throw Failure("float_of_string");
    }
    return x;
}

int64_t int_of_sexp(const Sexp::t& s) {
    return detail::read_number("int_of_sexp", s, int_of_string);
}
double float_of_sexp(const Sexp::t& s) {
    return detail::read_number("float_of_sexp", s, float_of_string);
}
int32_t int32_of_sexp(const Sexp::t& s) {
    return detail::read_number("int32_of_sexp", s, int32_of_string);
}
int64_t int64_of_sexp(const Sexp::t& s) {
    return detail::read_number("int64_of_sexp", s, int64_of_string);
}
int64_t nativeint_of_sexp(const Sexp::t& s) {
    // Native integers are 64 bits wide here and share the 64-bit parser.
    return detail::read_number("nativeint_of_sexp", s, int64_of_string);
}

void opaque_of_sexp(const Sexp::t& s) {
    of_sexp_error("opaque_of_sexp: cannot convert opaque values", s);
}

void fun_of_sexp(const Sexp::t& s) {
    of_sexp_error("fun_of_sexp: cannot convert function values", s);
}

Sexp::t sexp_of_failure_building_sexp(const std::exception_ptr& e) {
    try {
        return Sexp::list({Sexp::atom("failure building sexp"), sexp_of_exn(e)});
    } catch (...) {
        // The rendering of the exception failed as well: a fixed atom says so.
        return Sexp::atom("could not build sexp for exn raised when building sexp for value");
    }
}

}  // namespace parenlib::Conv

namespace parenlib::detail {

void option_error(const char* message, const Sexp::t& s) {
    Conv::of_sexp_error(message, s);
}

Sexp::t parse_one(std::string_view text) {
    return Sexp::of_string(text);
}

void of_string_failure(std::string_view text, const std::exception_ptr& e) {
    throw Failure(format("of_string failed on %s with %s", text, detail::exn_to_string(e)));
}

void atom_needed(const char* reader, const Sexp::t& s) {
    Conv::of_sexp_error(std::string(reader) + ": atom needed", s);
}

// Puts the reader's name before the text of the parser's exception and attaches the rejected
// value, so a caller sees both which conversion failed and on what.
void number_failure(const char* reader, const Sexp::t& s, const std::exception_ptr& e) {
    Conv::of_sexp_error(std::string(reader) + ": " + detail::exn_to_string(e), s);
}

void list_needed(const char* reader, const Sexp::t& s) {
    Conv::of_sexp_error(std::string(reader) + ": list needed", s);
}

// Only these two spellings count; "NONE" does not.
bool is_none_atom(const std::string& text) noexcept {
    return text == "None" || text == "none";
}

bool is_some_atom(const Sexp::t& s) noexcept {
    // The atom test comes first, so the text is never asked of a list.
    return s.is_atom() && (s.text() == "Some" || s.text() == "some");
}

void tuple_of_size_n_expected(std::string_view loc, std::size_t size, const Sexp::t& s) {
    Conv_error::tuple_of_size_n_expected(loc, static_cast<int64_t>(size), s);
}

}  // namespace parenlib::detail
