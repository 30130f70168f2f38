/*
 * Converts arbitrary-precision integers and rationals to and from decimal atoms. Reading is
 * layered: the num parser calls the ratio parser, which calls the integer parser on each side of a
 * slash, and that one takes off the sign before the digits are collected. Rationals are put in
 * lowest terms on both paths, reading and writing.
 */
#include "base/sexp/conv/conv_num.hpp"

#include <string>

#include "base/sexp/core/exception.hpp"

namespace parenlib::Conv {

namespace {

bool skipped(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\\';
}

// The magnitude's digits of `text` (from `start`), the skipped characters dropped.
big_int digits_of(std::string_view text, std::size_t start) {
    std::string digits;
    digits.reserve(text.size() - start);
    for (std::size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        if (skipped(c)) {
            continue;
        }
        if (c < '0' || c > '9') {
            throw Failure("invalid digit");
        }
        digits.push_back(c);
    }
    // Text with nothing left after skipping reads as 0, so nat_of_string("") is 0; GMP's
    // constructor would throw on an empty string.
    if (digits.empty()) {
        return 0;
    }
    return big_int(digits, 10);
}

// Works on a copy, since canonicalize() changes its object; 6/-4 becomes -3/2.
mpq_class canonical(const ratio& q) {
    mpq_class c = q;
    c.canonicalize();
    return c;
}

}  // namespace

big_int big_int_of_string(std::string_view text) {
    if (text.empty()) {
        throw Failure("sys_big_int_of_string");
    }
    // A sign counts only as the very first character: " -5" fails with "invalid digit", because
    // digits_of skips the blank but not the '-'.
    bool negative = text[0] == '-';
    std::size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (start == 1 && text.size() == 1) {
        throw Failure("sys_big_int_of_string");
    }
    big_int n = digits_of(text, start);
    return negative ? big_int(-n) : n;
}

big_int nat_of_string(std::string_view text) {
    return digits_of(text, 0);
}

ratio ratio_of_string(std::string_view text) {
    std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return ratio(big_int_of_string(text));
    }
    big_int numerator = big_int_of_string(text.substr(0, slash));
    big_int denominator = big_int_of_string(text.substr(slash + 1));
    // Must come before canonical(): GMP divides by zero on a zero denominator.
    if (denominator == 0) {
        throw Failure("create_ratio infinite or undefined rational number");
    }
    return canonical(ratio(numerator, denominator));
}

num num_of_string(std::string_view text) {
    ratio q;
    try {
        q = ratio_of_string(text);
    } catch (const Failure&) {
        throw Failure("num_of_string");
    }
    // Lowest terms make this test exact: "6/3" arrives as 2/1 and becomes an integer.
    if (q.get_den() != 1) {
        return q;
    }
    const big_int& n = q.get_num();
    // The int64_t case covers -2^62 to 2^62-1, so 2^62 itself stays a big_int.
    if (n >= -(big_int(1) << 62) && n < (big_int(1) << 62)) {
        return static_cast<int64_t>(n.get_si());
    }
    return n;
}

Sexp::t sexp_of_big_int(const big_int& n) {
    return Sexp::atom(n.get_str(10));
}
Sexp::t sexp_of_nat(const big_int& n) {
    return Sexp::atom(n.get_str(10));
}

Sexp::t sexp_of_ratio(const ratio& q) {
    mpq_class c = canonical(q);
    return Sexp::atom(c.get_num().get_str(10) + "/" + c.get_den().get_str(10));
}

Sexp::t sexp_of_num(const num& n) {
    if (const auto* i = std::get_if<int64_t>(&n)) {
        return sexp_of_int(*i);
    }
    if (const auto* b = std::get_if<big_int>(&n)) {
        return sexp_of_big_int(*b);
    }
    mpq_class c = canonical(std::get<ratio>(n));
    // An integral ratio prints without its denominator here, 4/2 as 2, whereas sexp_of_ratio would
    // give 2/1.
    if (c.get_den() == 1) {
        return sexp_of_big_int(c.get_num());
    }
    return sexp_of_ratio(c);
}

big_int big_int_of_sexp(const Sexp::t& s) {
    return detail::read_number("big_int_of_sexp", s, big_int_of_string);
}
big_int nat_of_sexp(const Sexp::t& s) {
    return detail::read_number("nat_of_sexp", s, nat_of_string);
}
ratio ratio_of_sexp(const Sexp::t& s) {
    return detail::read_number("ratio_of_sexp", s, ratio_of_string);
}
num num_of_sexp(const Sexp::t& s) {
    return detail::read_number("num_of_sexp", s, num_of_string);
}

}  // namespace parenlib::Conv
