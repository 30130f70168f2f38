#pragma once

// Reading S-expressions from strings, byte buffers and channels, plainly or with source
// ranges (`Annotated`). Strings and byte buffers must hold exactly one value; channels give
// one value or all remaining values. Syntax errors are the parser's `Parse_error`.

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/sexp/core/annotated.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/parse_pos.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Sexp {

struct input_options {
    // The caller's position record, which keeps counting across the values read.
    // None: a fresh one.
    Parse_pos::t* parse_pos = nullptr;
    // The read buffer; every read asks for its size. None: a new one of 8192 bytes.
    std::vector<char>* buf = nullptr;
};

// The single value of `str`. Raises Failure
// "Parenlib.Sexp.of_string: S-expression followed by data at position %d: %S..." when bytes
// (blanks included) follow the value, with an excerpt of at most 20 bytes, and
// "Parenlib.Sexp.of_string: incomplete S-expression while in state %s: %s" with the phase
// and the whole input when the input ends inside a value.
t of_string(std::string_view str);
// As `of_string` over a byte buffer, with "of_bigstring" in the texts.
t of_bigstring(const Bigstring::t& buf);

// The next value of `ic`, read one byte at a time. Raises End_of_file when the stream ends
// before a value is complete. The byte that ends a top-level unquoted atom is given back to
// the stream, so a value that follows the atom directly is read whole by the next call.
t input_sexp(std::FILE* ic, Parse_pos::t* parse_pos = nullptr);
// All remaining values of `ic`, last value first. Raises Failure
// "Parenlib.Sexp.input_rev_sexps: reached EOF while in state <phase>" when the stream ends
// inside a value.
std::vector<t> input_rev_sexps(std::FILE* ic, const input_options& o = {});
// As `input_rev_sexps`, in stream order.
std::vector<t> input_sexps(std::FILE* ic, const input_options& o = {});

namespace Annotated {
// The same readers over the annotating parser; the texts name "Annotated.of_string" and
// "Annotated.of_bigstring".
t of_string(std::string_view str);
t of_bigstring(const Bigstring::t& buf);
t input_sexp(std::FILE* ic, Parse_pos::t* parse_pos = nullptr);
std::vector<t> input_rev_sexps(std::FILE* ic, const input_options& o = {});
std::vector<t> input_sexps(std::FILE* ic, const input_options& o = {});
}  // namespace Annotated

}  // namespace parenlib::Sexp
