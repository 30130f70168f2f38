#pragma once

// The levels of log messages, ordered by verbosity (`Debug` the most verbose). The binary form
// of a level is the 4-byte tag of its name, not its position.

#include <string>

#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"

namespace nimbic::Log::Level {

enum class t { Debug, Info, Error };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_enumeration<t>("log.Level.t", "Debug", "Info", "Error");
}

// Exactly "Debug", "Info" or "Error"; anything else fails with "not a valid level %s".
t of_string(const std::string& s);
std::string to_string(t l);
parenlib::Sexp::t sexp_of_t(t l);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

// The log's own filter; users get the names and the S-expressions.
namespace detail {
// Whether `a` lets through at least what `b` lets through.
bool equal_or_more_verbose_than(t a, t b);
}  // namespace detail

}  // namespace nimbic::Log::Level
