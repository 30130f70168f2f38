#pragma once

// How the bytes of each read of a file tail become `Data` updates: one update per read, or one
// per line, a line begun in one read being finished by a later one.

#include <cstdint>
#include <string>
#include <variant>

#include "base/sexp/core/sexp.hpp"
#include "concurrency/extra/files/file_tail_update.hpp"
#include "concurrency/kernel/pipes/batch.hpp"

namespace nimbic::File_tail::Chunker {

struct Simple {};
struct By_line {
    // The line begun and not yet ended; never holds a newline.
    std::string buffer;
};
using t = std::variant<Simple, By_line>;

t create(bool split_lines);
// The updates of the `len` bytes of `bytes` from `pos`, in file order. A `By_line` line loses
// one carriage return before its newline. A byte outside `bytes` raises Invalid_argument
// "index out of bounds" (a line chunker keeps what it took before it).
Batch::t<Update::t> feed(t& c, const std::string& bytes, int64_t pos, int64_t len);
// Fails with "invariant failed" when a line buffer holds a newline.
void invariant(const t& c);
// Simple, or (By_line <opaque>).
parenlib::Sexp::t sexp_of_t(const t& c);

}  // namespace nimbic::File_tail::Chunker
