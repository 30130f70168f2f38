#pragma once

// The position of an incremental parse: line and column of the next byte, and the running
// offset and chunk index of the place where the position was last set. The parser advances
// the record it is given in place.

#include <cstdint>

namespace parenlib::Sexp::Parse_pos {

struct t {
    int64_t text_line = 1;      // the first line is 1
    int64_t text_char = 0;      // bytes consumed since the last line feed
    int64_t global_offset = 0;  // advanced by the distance moved each time the position is set
    int64_t buf_pos = 0;        // index in the chunk where the position was last set
    bool operator==(const t&) const = default;
};

struct create_options {
    int64_t text_line = 1;
    int64_t text_char = 0;
    int64_t buf_pos = 0;
    int64_t global_offset = 0;
};

// A new position. Raises Failure "Parenlib.Sexp.Parse_pos.create: " followed by
// "text_line < 1", "text_char < 0", "global_offset < 0" or "buf_pos < 0", checked in that
// order.
t create(const create_options& o = {});
// A copy of `p` with `buf_pos` replaced; checks nothing.
t with_buf_pos(const t& p, int64_t buf_pos);

}  // namespace parenlib::Sexp::Parse_pos
