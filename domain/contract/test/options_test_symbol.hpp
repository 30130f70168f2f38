#pragma once

// Symbols as plain strings, for the option tests: the string's order, atom and binary form.

#include <string>

#include "base/sexp/core/conv.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/contract/options_symbol.hpp"

namespace options_test {

struct symbol : wirepack::Binable::S<std::string> {
    using t = std::string;
    static int compare(const t& a, const t& b) { return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1); }
    static parenlib::Sexp::t sexp_of_t(const t& s) { return parenlib::Conv::sexp_of_string(s); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::string_of_sexp(s); }
};
static_assert(tolvar::Options::symbol_traits<symbol>);

// Symbols as integers, to map string symbols to.
struct number_symbol : wirepack::Binable::S<int64_t> {
    using t = int64_t;
    static int compare(const t& a, const t& b) { return a < b ? -1 : (a == b ? 0 : 1); }
    static parenlib::Sexp::t sexp_of_t(const t& n) { return parenlib::Conv::sexp_of_int(n); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::int_of_sexp(s); }
};

}  // namespace options_test
