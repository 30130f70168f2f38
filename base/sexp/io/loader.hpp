#pragma once

// Loading S-expressions from files, plainly or with source ranges (`Annotated`). Files are
// read in chunks of the read buffer's size and closed before the loader returns, on success
// and on failure. Open and read failures are Sys_error; syntax errors `Parse_error`.

#include <string>
#include <vector>

#include "base/sexp/core/annotated.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Sexp {

struct load_options {
    // With strict on, the file must hold exactly one value; off, its first value is taken
    // and the rest is not read.
    bool strict = true;
    // The read buffer; none: a new one of 8192 bytes.
    std::vector<char>* buf = nullptr;
};

// All values of `file`, last value first. Raises Failure
// "Parenlib.Sexp.input_rev_sexps: reached EOF while in state <phase>" when the file ends
// inside a value.
std::vector<t> load_rev_sexps(const std::string& file, std::vector<char>* buf = nullptr);
// All values of `file`, in file order.
std::vector<t> load_sexps(const std::string& file, std::vector<char>* buf = nullptr);
// The single value of `file`. Raises Failure with
// "Parenlib.Sexp.gen_load_sexp: EOF in <file> while in state <phase>" when the first value is
// incomplete, and, when strict,
// "Parenlib.Sexp.gen_load_sexp: more than one S-expression in file <file>" or
// "Parenlib.Sexp.gen_load_sexp: additional incomplete data in state <phase> loading file
// <file>".
t load_sexp(const std::string& file, const load_options& o = {});

namespace Annotated {
std::vector<t> load_rev_sexps(const std::string& file, std::vector<char>* buf = nullptr);
std::vector<t> load_sexps(const std::string& file, std::vector<char>* buf = nullptr);
t load_sexp(const std::string& file, const load_options& o = {});
}  // namespace Annotated

}  // namespace parenlib::Sexp
