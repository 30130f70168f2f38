#pragma once

// Short names for the common text output of scripts and tools.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/sexp/core/format.hpp"

namespace plinth_extended::Printc {

// The strings joined with nothing between them.
std::string concat(const std::vector<std::string>& strings);

template <typename... Args>
std::string sprintf(std::string_view fmt, const Args&... args) {
    return parenlib::format(fmt, args...);
}

// No newline, no flush.
void print(std::string_view s);
void eprint(std::string_view s);
void fprint(std::FILE* oc, std::string_view s);
// The string and "\n", then a flush of that stream.
void printl(std::string_view s);
void eprintl(std::string_view s);
void fprintl(std::FILE* oc, std::string_view s);

struct pad_options {
    char fill = ' ';
};
// `s` right-aligned (left-aligned) in a field of `n` bytes; `s` itself when it is that long.
std::string lpad(int64_t n, std::string_view s, pad_options o = {});
std::string rpad(int64_t n, std::string_view s, pad_options o = {});

std::string int_to_string(int64_t n);
// "%.12g", with a "." added when that gives digits and minus signs only.
std::string float_to_string(double x);

}  // namespace plinth_extended::Printc
