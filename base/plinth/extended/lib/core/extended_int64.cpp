/*
 * Converts byte counts to and from text with a unit letter, and wraps that text as an s-expression
 * atom. Both directions share one letter table, where a letter's position is its power of 1024:
 * printing indexes the table, parsing searches it. A parse failure inside the s-expression reader
 * is reported again with the offending expression attached.
 */
#include "base/plinth/extended/lib/core/extended_int64.hpp"

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Extended_int64::Filesize {

namespace {

constexpr std::string_view suffixes = "bkmgtpz";

// The multiplier of the suffix letter c: 1024 to the power of its place.
int64_t get_dimension(char c) {
    const size_t place = suffixes.find(c);
    if (place == std::string_view::npos) {
        throw parenlib::Failure(parenlib::format("file_size_of_string: unknown size suffix %c", c));
    }
    return int64_t{1} << (10 * place);
}

}  // namespace

std::string to_string(t x) {
    size_t place = 0;
    // At most six divisions can happen, since 1024^7 is beyond int64, so `place` stays inside
    // `suffixes`. 2097152 goes to 2048, then 2, giving "2m"; 1536 stops at once, as 1536 / 1024 *
    // 1024 is 1024.
    while (x >= 1024 && x / 1024 * 1024 == x) {
        x /= 1024;
        ++place;
    }
    return plinth::Int64::to_string_hum(x) + suffixes[place];
}

t of_string(std::string_view s) {
    if (s.empty()) {
        throw parenlib::Failure("Int.filsize_of_string: empty string");
    }
    const char last = s.back();
    if (last >= '0' && last <= '9') {
        return plinth::Int64::of_string(s);
    }
    const int64_t n = plinth::Int64::of_string(s.substr(0, s.size() - 1));
    int64_t bytes = 0;
    // A size beyond the 64-bit range is refused, as the integer parser refuses one.
    if (__builtin_mul_overflow(n, get_dimension(last), &bytes)) {
        throw parenlib::Failure("int_of_string");
    }
    return bytes;
}

parenlib::Sexp::t sexp_of_t(t x) {
    return parenlib::Sexp::atom(to_string(x));
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    if (!s.is_atom()) {
        parenlib::Conv::of_sexp_error("Extended_int.Filesize.t_of_sexp:expectibg an atom", s);
    }
    try {
        return of_string(s.text());
    } catch (const parenlib::Failure& f) {
        parenlib::Conv::of_sexp_error("Extended_int.Filesize.t_of_sexp:" + f.message(), s);
    }
}

}  // namespace plinth_extended::Extended_int64::Filesize
