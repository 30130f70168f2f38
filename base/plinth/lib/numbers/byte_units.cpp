/*
 * Keeps a quantity as a count of bytes together with the measure it is shown in. Construction
 * multiplies by the measure's size and output divides by it again, while arithmetic, comparison
 * and hashing use the bytes directly. Text is a number followed by one letter; an S-expression is
 * either that text as an atom or a list of measure name and number.
 */
#include "base/plinth/lib/numbers/byte_units.hpp"

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/word_size.hpp"
#include "base/plinth/lib/text/char.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Byte_units {

namespace {

const double kilobyte = 1024.0;
const double megabyte = kilobyte * kilobyte;
const double gigabyte = kilobyte * megabyte;
// Depends on the platform, so "1w" stands for 8 bytes on a 64-bit one and 4 otherwise.
const double word = Word_size::current == Word_size::t::Bits_64 ? 8.0 : 4.0;

// Both tables are indexed by the enumerator's value, and a found index is cast back to a measure,
// so their order must match the declaration of Measure::t.
constexpr const char* names[] = {"Bytes", "Kilobytes", "Megabytes", "Gigabytes", "Words"};
constexpr char letters[] = {'b', 'k', 'm', 'g', 'w'};

double bytes_per(Measure::t m) {
    switch (m) {
    case Measure::t::Bytes:
        return 1.0;
    case Measure::t::Kilobytes:
        return kilobyte;
    case Measure::t::Megabytes:
        return megabyte;
    case Measure::t::Gigabytes:
        return gigabyte;
    case Measure::t::Words:
        return word;
    }
    // Reached only by a value outside the enumerators.
    return 1.0;
}

// Position in the size order Bytes < Words < Kilobytes < Megabytes < Gigabytes.
int size_rank(Measure::t m) {
    switch (m) {
    case Measure::t::Bytes:
        return 0;
    case Measure::t::Words:
        return 1;
    case Measure::t::Kilobytes:
        return 2;
    case Measure::t::Megabytes:
        return 3;
    case Measure::t::Gigabytes:
        return 4;
    }
    return 0;
}

// Sums and differences are shown in the finer measure: 1 kilobyte plus 1 word of 8 bytes is 1032
// bytes, shown as 129 words.
Measure::t smallest(Measure::t a, Measure::t b) {
    return size_rank(a) <= size_rank(b) ? a : b;
}

std::optional<Measure::t> measure_of_name(const std::string& s) {
    for (size_t i = 0; i < std::size(names); ++i) {
        if (s == names[i]) {
            return static_cast<Measure::t>(i);
        }
    }
    return std::nullopt;
}

// Undoes the multiplication in `create`: 1536 bytes preferred in kilobytes give 1.5.
double number_of_preferred_measures(const t& x) {
    return x.bytes / bytes_per(x.preferred_measure);
}

// Being noreturn, it lets `of_string` end with a call to it instead of a return.
[[noreturn]] void invalid(std::string_view s, const std::string& rest) {
    throw parenlib::Invalid_argument("'" + std::string(s) + "' passed to Byte_units.of_string - " +
                                     rest);
}

}  // namespace

namespace Measure {

parenlib::Sexp::t sexp_of_t(t m) {
    return parenlib::derived_sexp_of(m);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace Measure

t create(Measure::t m, double n) {
    return {m, n * bytes_per(m)};
}
double kilobytes(const t& x) {
    return x.bytes / kilobyte;
}
double megabytes(const t& x) {
    return x.bytes / megabyte;
}
double gigabytes(const t& x) {
    return x.bytes / gigabyte;
}
double words(const t& x) {
    return x.bytes / word;
}

t operator+(const t& a, const t& b) {
    return {smallest(a.preferred_measure, b.preferred_measure), a.bytes + b.bytes};
}
t operator-(const t& a, const t& b) {
    return {smallest(a.preferred_measure, b.preferred_measure), a.bytes - b.bytes};
}
t operator*(const t& a, double f) {
    return {a.preferred_measure, a.bytes * f};
}
t operator/(const t& a, double f) {
    return {a.preferred_measure, a.bytes / f};
}

std::string to_string(const t& x) {
    return Float::detail::format_g(number_of_preferred_measures(x), 6, false) +
           letters[static_cast<size_t>(x.preferred_measure)];
}

t of_string(std::string_view s) {
    // One character for the number and one for the letter are the least possible; this also keeps
    // size() - 1 from wrapping on empty text.
    if (s.size() < 2) {
        invalid(s, "too short");
    }
    // The last character is taken as the letter whatever it is, so "512" is read as 51 with the
    // illegal extension 2.
    const std::string_view number = s.substr(0, s.size() - 1);
    const char letter = Char::lowercase(s.back());
    double n = 0;
    try {
        n = Float::of_string(number);
    } catch (const parenlib::Invalid_argument&) {
        invalid(s, std::string(number) + " cannot be converted to float ");
    }
    for (size_t i = 0; i < std::size(letters); ++i) {
        if (letter == letters[i]) {
            return create(static_cast<Measure::t>(i), n);
        }
    }
    invalid(s, std::string("illegal extension ") + letter);
}

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::Sexp::list({Measure::sexp_of_t(x.preferred_measure),
                                 Float::sexp_of_t(number_of_preferred_measures(x))});
}

t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    if (s.is_atom()) {
        try {
            return of_string(s.text());
        } catch (const parenlib::Invalid_argument& e) {
            // Turns the text parser's error into a conversion error that carries the offending
            // S-expression.
            parenlib::Conv::of_sexp_error(e.message(), s);
        }
    }
    constexpr std::string_view loc = "byte_units.External.t";
    const auto& items = s.items();
    if (items.empty()) {
        parenlib::Conv_error::empty_list_invalid_poly_var(loc, s);
    }
    if (!items[0].is_atom()) {
        parenlib::Conv_error::nested_list_invalid_poly_var(loc, s);
    }
    const std::optional<Measure::t> m = measure_of_name(items[0].text());
    if (!m) {
        parenlib::Conv_error::no_matching_variant_found(std::string(loc) + "_of_sexp", s);
    }
    // Checked after the name, so an unknown measure is reported first whatever the length, and
    // before items[1] is read.
    if (items.size() != 2) {
        parenlib::Conv_error::ptag_incorrect_n_args(loc, items[0].text(), s);
    }
    return create(*m, Float::t_of_sexp(items[1]));
}

// The preferred measure plays no part: 1k and 1024b hold the same bytes, so they compare equal
// and, in `hash`, hash alike.
int64_t compare(const t& a, const t& b) {
    return Float::compare(a.bytes, b.bytes);
}

int64_t hash(const t& x) {
    return Float::hash(x.bytes);
}

}  // namespace plinth::Byte_units
