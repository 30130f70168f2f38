// The integer text forms of each width: of_string accepts exactly the texts of the integer
// grammar whose value fits (decided here by a reference reading of the grammar) and fails
// otherwise with the module's message; an accepted value prints, plain and grouped, to text
// that reads back equal; the checked conversions keep it or refuse it by range; and digit
// grouping only inserts delimiters.
#include "base/plinth/lib/numbers/int_conversions.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/numbers/int32.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/plinth/lib/numbers/nativeint.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Conversions = plinth::Int_conversions;

int int_conversions_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 99;
}

// The value of `s` read as an integer of `width` bits, sign-extended, or none when the
// grammar refuses it: "-"?, a base prefix, a digit of the base, then digits and underscores;
// decimal within the signed range, other bases any pattern of `width` bits.
std::optional<int64_t> int_conversions_reference(std::string_view s, int width) {
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    i += negative ? 1 : 0;
    unsigned base = 10;
    if (s.size() >= i + 2 && s[i] == '0') {
        switch (s[i + 1]) {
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
        i += base == 10 ? 0 : 2;
    }
    if (i >= s.size() || static_cast<unsigned>(int_conversions_digit(s[i])) >= base) {
        return std::nullopt;
    }
    uint64_t acc = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '_') {
            continue;
        }
        const auto d = static_cast<unsigned>(int_conversions_digit(s[i]));
        if (d >= base || acc > (std::numeric_limits<uint64_t>::max() - d) / base) {
            return std::nullopt;
        }
        acc = acc * base + d;
    }
    const uint64_t half = uint64_t{1} << (width - 1);
    uint64_t pattern = acc;
    if (base == 10) {
        if (acc > half || (acc == half && !negative)) {
            return std::nullopt;
        }
    } else if (width < 64 && acc >= (uint64_t{1} << width)) {
        return std::nullopt;
    }
    if (negative) {
        pattern = ~pattern + 1;
    }
    // Sign-extend the low `width` bits.
    const int shift = 64 - width;
    return static_cast<int64_t>(pattern << shift) >> shift;
}

// The text between the quotes of a %S rendering, unescaped; none when it is not one.
std::optional<std::string> int_conversions_unquote(std::string_view q) {
    if (q.size() < 2 || q.front() != '"' || q.back() != '"') {
        return std::nullopt;
    }
    q = q.substr(1, q.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < q.size(); ++i) {
        const auto c = static_cast<unsigned char>(q[i]);
        if (c == '"' || c < 32 || c > 126) {
            return std::nullopt;
        }
        if (c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        if (++i == q.size()) {
            return std::nullopt;
        }
        switch (q[i]) {
        case '\\':
        case '"':
            out += q[i];
            break;
        case 'b':
            out += '\b';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default: {
            if (i + 3 > q.size()) {
                return std::nullopt;
            }
            int code = 0;
            for (std::size_t k = i; k < i + 3; ++k) {
                if (q[k] < '0' || q[k] > '9') {
                    return std::nullopt;
                }
                code = code * 10 + (q[k] - '0');
            }
            const bool plain = code >= 32 && code <= 126 && code != '"' && code != '\\';
            if (code > 255 || plain || code == 8 || code == 9 || code == 10 || code == 13) {
                return std::nullopt;  // a byte that has a shorter spelling
            }
            out += static_cast<char>(code);
            i += 2;
        }
        }
    }
    return out;
}

// `of_string` of one width against the reference: the value, or the failure `expected`
// (`Int.of_string: "<input, escaped>"` when `expected` is empty).
template <typename T, typename Of_string>
std::optional<T> int_conversions_read(std::string_view input, int width, Of_string of_string,
                                      const std::string& expected) {
    const std::optional<int64_t> reference = int_conversions_reference(input, width);
    try {
        T value = of_string(input);
        fuzz::require(reference.has_value() && *reference == value,
                      "of_string accepts exactly the grammar's texts, with their values");
        return value;
    } catch (const parenlib::Failure& e) {
        fuzz::require(!reference.has_value(), "of_string refuses only what the grammar does");
        if (expected.empty()) {
            const std::string prefix = "Int.of_string: ";
            fuzz::require(
                e.message().compare(0, prefix.size(), prefix) == 0 &&
                    int_conversions_unquote(std::string_view(e.message()).substr(prefix.size())) ==
                        std::string(input),
                "Int.of_string fails naming the input, quoted and escaped");
        } else {
            fuzz::require(e.message() == expected, "of_string fails with int_of_string");
        }
        return std::nullopt;
    }
}

// The plain and grouped texts of the value read back to it.
template <typename T, typename To_string, typename To_hum, typename Of_string>
void int_conversions_reads_back(T value, To_string to_string, To_hum to_hum, Of_string of_string) {
    const std::string plain = to_string(value);
    fuzz::require(plain == std::to_string(value), "to_string is plain decimal");
    fuzz::require(of_string(plain) == value, "the plain text reads back equal");
    fuzz::require(of_string(to_hum(value)) == value, "the grouped text reads back equal");
}

// A checked conversion keeps exactly the values in [lo, hi], and the raising form names the
// kinds and the value otherwise.
template <typename Option_form, typename Exn_form>
void int_conversions_checked(int64_t x, int64_t lo, int64_t hi, const char* from, const char* to,
                             Option_form option_form, Exn_form exn_form) {
    const bool fits = lo <= x && x <= hi;
    const auto kept = option_form(x);
    fuzz::require(kept.has_value() == fits && (!fits || *kept == x),
                  "a checked conversion keeps exactly the values in range");
    try {
        const auto y = exn_form(x);
        fuzz::require(fits && y == x, "a raising conversion returns only values in range");
    } catch (const parenlib::Failure& e) {
        fuzz::require(!fits && e.message() == std::string("conversion from ") + from + " to " + to +
                                                  " failed: " + std::to_string(x) +
                                                  " is out of range",
                      "a raising conversion fails with its message");
    }
}

void int_conversions_grouping(std::string_view s) {
    const std::string grouped = Conversions::insert_underscores(s);
    const bool sign = !s.empty() && (s[0] == '+' || s[0] == '-');
    const std::size_t digits = s.size() - (sign ? 1 : 0);
    const std::size_t delimiters = s.size() <= 3 || digits == 0 ? 0 : (digits - 1) / 3;
    fuzz::require(grouped.size() == s.size() + delimiters, "grouping adds (digits - 1) / 3");
    // From the right: three bytes of the text, then a delimiter, ..., the sign in front.
    std::size_t from = s.size();
    std::size_t at = grouped.size();
    std::size_t run = 0;
    const std::size_t first = sign ? 1 : 0;
    while (from > first) {
        if (run == 3 && delimiters > 0) {
            fuzz::require(grouped[--at] == '_', "a delimiter stands after each three digits");
            run = 0;
        }
        fuzz::require(grouped[--at] == s[--from], "grouping keeps the digits in order");
        ++run;
    }
    fuzz::require(at == first && (!sign || grouped[0] == s[0]), "the sign stays in front");
}

}  // namespace

CHOMPLET_FUZZ_TARGET(int_conversions) {
    namespace Int = plinth::Int;
    namespace Int32 = plinth::Int32;
    namespace Int64 = plinth::Int64;
    namespace Nativeint = plinth::Nativeint;

    const auto i = int_conversions_read<int64_t>(input, 63, Int::of_string, "");
    const auto i32 = int_conversions_read<int32_t>(input, 32, Int32::of_string, "int_of_string");
    const auto i64 = int_conversions_read<int64_t>(input, 64, Int64::of_string, "int_of_string");
    const auto n = int_conversions_read<int64_t>(input, 64, Nativeint::of_string, "int_of_string");
    fuzz::require(n == i64, "nativeint reads as int64");

    // The S-expression readers parse an atom with the same grammar.
    const auto atom = parenlib::Sexp::atom(std::string(input));
    for (auto [value, reader] : {std::pair{i, &parenlib::Conv::int_of_sexp},
                                 std::pair{i64, &parenlib::Conv::int64_of_sexp},
                                 std::pair{n, &parenlib::Conv::nativeint_of_sexp}}) {
        try {
            const int64_t read = reader(atom);
            fuzz::require(value.has_value() && read == *value, "an atom reads as its text does");
        } catch (const parenlib::Conv::Of_sexp_error&) {
            fuzz::require(!value.has_value(), "an atom is refused as its text is");
        }
    }

    if (i) {
        int_conversions_reads_back(
            *i, Int::to_string, [](int64_t x) { return Int::to_string_hum(x); }, Int::of_string);
    }
    if (i32) {
        int_conversions_reads_back(
            *i32, Int32::to_string, [](int32_t x) { return Int32::to_string_hum(x); },
            Int32::of_string);
    }
    if (i64) {
        int_conversions_reads_back(
            *i64, Int64::to_string, [](int64_t x) { return Int64::to_string_hum(x); },
            Int64::of_string);
        const int64_t x = *i64;
        constexpr int64_t lo32 = std::numeric_limits<int32_t>::min();
        constexpr int64_t hi32 = std::numeric_limits<int32_t>::max();
        int_conversions_checked(x, Conversions::int_min, Conversions::int_max, "int64", "int",
                                Conversions::int64_to_int, Conversions::int64_to_int_exn);
        int_conversions_checked(x, Conversions::int_min, Conversions::int_max, "nativeint", "int",
                                Conversions::nativeint_to_int, Conversions::nativeint_to_int_exn);
        int_conversions_checked(x, lo32, hi32, "int64", "int32", Conversions::int64_to_int32,
                                Conversions::int64_to_int32_exn);
        int_conversions_checked(x, lo32, hi32, "nativeint", "int32",
                                Conversions::nativeint_to_int32,
                                Conversions::nativeint_to_int32_exn);
        if (i) {
            int_conversions_checked(*i, lo32, hi32, "int", "int32", Conversions::int_to_int32,
                                    Conversions::int_to_int32_exn);
        }
    }
    int_conversions_grouping(input);
}
