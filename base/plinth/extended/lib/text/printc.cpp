/*
 * Thin wrappers that send text to standard output, standard error or a given stream, and small
 * helpers that pad strings and format numbers. The printing functions all end in `fprint`, and the
 * line variants in `fprintl`, which adds the newline and the flush.
 */
#include "base/plinth/extended/lib/text/printc.hpp"

#include <algorithm>

#include "base/plinth/extended/lib/text/extended_string.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/channel.hpp"

namespace plinth_extended::Printc {

std::string concat(const std::vector<std::string>& strings) {
    return plinth::String::concat(strings);
}

void fprint(std::FILE* oc, std::string_view s) {
    parenlib::Sexp::Channel::output_string(oc, s);
}
void fprintl(std::FILE* oc, std::string_view s) {
    fprint(oc, s);
    fprint(oc, "\n");
    std::fflush(oc);
}
void print(std::string_view s) {
    fprint(stdout, s);
}
void printl(std::string_view s) {
    fprintl(stdout, s);
}
void eprint(std::string_view s) {
    fprint(stderr, s);
}
void eprintl(std::string_view s) {
    fprintl(stderr, s);
}

std::string lpad(int64_t n, std::string_view s, pad_options o) {
    return Extended_string::pad_left(s, n, {.fill = o.fill});
}
std::string rpad(int64_t n, std::string_view s, pad_options o) {
    return Extended_string::pad_right(s, n, {.fill = o.fill});
}

std::string int_to_string(int64_t n) {
    return parenlib::format("%d", n);
}

std::string float_to_string(double x) {
    std::string s = parenlib::format("%.12g", x);
    // The added point keeps a whole number recognisable as a float: 3.0 gives "3" and then "3.".
    // Results such as "0.5", "1e+20" or "inf" hold another character and stay as they are.
    if (std::all_of(s.begin(), s.end(),
                    [](char c) { return (c >= '0' && c <= '9') || c == '-'; })) {
        s += '.';
    }
    return s;
}

}  // namespace plinth_extended::Printc
