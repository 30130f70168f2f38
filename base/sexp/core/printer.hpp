#pragma once

// Printing S-expressions as text. The machine form is one line with a blank only between two
// adjacent bare atoms; it is the form used on the wire, in logs and in error messages. The
// human form is laid out over lines within a 78-column margin by the layout engine
// (`Pretty`). No printer recurses on the depth of the value.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/sexp/core/pretty.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Sexp {

// The indentation of the human form when the caller gives none; initially 1. Process-wide
// and unsynchronised; the library never changes it.
extern int64_t hum_indent_default;

// Whether an atom must be written quoted: it is empty, or holds a byte from 0x00 to 0x20,
// one of `"();\`, or `#` next to `|` ("#|" or "|#").
bool must_escape(std::string_view text) noexcept;
// The atom's printed form: the text itself, or a double quote, the escaped text and a double
// quote.
std::string maybe_esc_str(std::string_view text);
// Appends the quoted form of `text` (always quoted) to `out`.
void append_escaped(std::string& out, std::string_view text);
// Feeds the atom's printed form to `engine` as one text token.
void pp_maybe_esc_str(Pretty::t& engine, std::string_view text);

// ---- machine form ----

// Appends the machine form of `s` to `out`.
void to_buffer_mach(std::string& out, const t& s);
inline void to_buffer(std::string& out, const t& s) {
    to_buffer_mach(out, s);
}
// The machine form written through the caller's functions: `add_char` gets each "(", ")"
// and separating blank, `add_string` each atom's printed form and each "()".
void to_buffer_gen(std::string& out, const std::function<void(std::string&, char)>& add_char,
                   const std::function<void(std::string&, std::string_view)>& add_string,
                   const t& s);
// The machine form of `s`.
std::string to_string_mach(const t& s);
inline std::string to_string(const t& s) {
    return to_string_mach(s);
}
// Feeds the machine form to `engine` as text tokens only, so the engine never breaks it.
void pp_mach(Pretty::t& engine, const t& s);
inline void pp(Pretty::t& engine, const t& s) {
    pp_mach(engine, s);
}

// ---- human form ----

// Appends the human form of `s`, laid out by a fresh engine (margin 78, maximal indentation
// 68, from column 0); `indent` defaults to `hum_indent_default`. No newline at the end.
void to_buffer_hum(std::string& out, const t& s, std::optional<int64_t> indent = std::nullopt);
// The human form of `s`; an atom is its printed form.
std::string to_string_hum(const t& s, std::optional<int64_t> indent = std::nullopt);
// Feeds the human-form tokens to the caller's engine; the caller flushes it.
void pp_hum_indent(int64_t indent, Pretty::t& engine, const t& s);
void pp_hum(Pretty::t& engine, const t& s);

// (number of atoms, sum of the byte lengths of their texts).
std::pair<int64_t, int64_t> size(const t& s);

// ---- channels ----
// Writes the form to `oc` in one write, with no newline and no flush. Raises Sys_error with
// the system's message when the write fails (some bytes may have been written).

void output_mach(std::FILE* oc, const t& s);
inline void output(std::FILE* oc, const t& s) {
    output_mach(oc, s);
}
void output_hum(std::FILE* oc, const t& s);
void output_hum_indent(int64_t indent, std::FILE* oc, const t& s);

}  // namespace parenlib::Sexp
