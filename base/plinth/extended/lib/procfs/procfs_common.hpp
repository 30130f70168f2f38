#pragma once

// What the process-filesystem records share: the arbitrary-precision integer of the counts the
// kernel may print beyond the native int, with its decimal reader and converters; inode
// numbers; the whole-file reader; and the field reflection every record carries.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/sexp/conv/conv_num.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Procfs {

// Any whole number; decimal text, "-" only before a negative one.
using bigint = parenlib::Conv::big_int;

// The field reflection of a record of this module: the kit's operations, with the traversals
// that also hand over the record and the field's value under both of their names.
template <typename R>
struct Fields : parenlib::Fields<R> {
    using Direct = typename parenlib::Fields<R>::With_values;
    using On_record = typename parenlib::Fields<R>::With_values;
};

namespace detail {

// The decimal reader of `bigint` columns: an optional "+" or "-", then digits among which
// blanks, tabs, line feeds, carriage returns and backslashes are skipped. Failure
// "sys_big_int_of_string" (empty text, a sign alone) or "invalid digit". The two names mark
// the columns the kernel documents as unsigned and signed; they read alike.
bigint lu(std::string_view text);
bigint ld(std::string_view text);
parenlib::Sexp::t sexp_of_bigint(const bigint& n);
// "big_int_of_sexp: atom needed", "big_int_of_sexp: (Failure ...)".
bigint bigint_of_sexp(const parenlib::Sexp::t& s);

// The text without its leading and trailing whitespace (`String.strip`), as a view into it.
std::string_view stripped(std::string_view text);

// Fills `pieces` with the first pieces of the text cut at every blank (two blanks make an
// empty piece), as views into it; the number filled, fewer when the text has fewer.
std::size_t cut_at_blanks(std::string_view text, std::span<std::string_view> pieces);

// The pieces of the text between runs of blanks (the space character only: a tab stays
// inside its piece).
std::vector<std::string> blank_separated(std::string_view text);

// The whole content of the file, read to its end whatever size the file system reports.
// Sys_error "NAME: cause" when it cannot be opened.
std::string string_of_file(const std::string& name);

}  // namespace detail

namespace Process::Inode {

// The inode of the socket or pipe behind a descriptor.
using t = int64_t;

// The 64-bit integer grammar (prefixes, "_" after the first digit); Failure "int_of_string".
t of_string(std::string_view s);
std::string to_string(t n);
parenlib::Sexp::t sexp_of_t(t n);
// "int64_of_sexp: atom needed", "int64_of_sexp: (Failure int_of_string)".
t t_of_sexp(const parenlib::Sexp::t& s);

}  // namespace Process::Inode

}  // namespace plinth_extended::Procfs
