#pragma once

// Printing S-expressions as text. The machine form is one line with a blank only between two
// adjacent bare atoms; it is the form used on the wire, in logs and in error messages.

#include <string>
#include <string_view>

#include "base/sexp/sexp.hpp"

namespace parenlib::Sexp {

// Whether an atom must be written quoted: it is empty, or holds a byte from 0x00 to 0x20,
// one of `"();\`, or `#` next to `|` ("#|" or "|#").
bool must_escape(std::string_view text) noexcept;
// The atom's printed form: the text itself, or a double quote, the escaped text and a double
// quote.
std::string maybe_esc_str(std::string_view text);
// Appends the quoted form of `text` (always quoted) to `out`.
void append_escaped(std::string& out, std::string_view text);

// Appends the machine form of `s` to `out`. Never recurses on the depth of `s`.
void to_buffer_mach(std::string& out, const t& s);
inline void to_buffer(std::string& out, const t& s) { to_buffer_mach(out, s); }
// The machine form of `s`.
std::string to_string_mach(const t& s);
inline std::string to_string(const t& s) { return to_string_mach(s); }

}  // namespace parenlib::Sexp
