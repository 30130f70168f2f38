/*
 * Builds position records: `create` range-checks the caller's numbers, `with_buf_pos` edits a
 * copy.
 */
#include "base/sexp/core/parse_pos.hpp"

#include <string>

#include "base/sexp/core/exception.hpp"

namespace parenlib::Sexp::Parse_pos {

t create(const create_options& o) {
    auto fail = [](const char* what) {
        throw Failure(std::string("Parenlib.Sexp.Parse_pos.create: ") + what);
    };
    if (o.text_line < 1) {
        fail("text_line < 1");
    }
    if (o.text_char < 0) {
        fail("text_char < 0");
    }
    if (o.global_offset < 0) {
        fail("global_offset < 0");
    }
    if (o.buf_pos < 0) {
        fail("buf_pos < 0");
    }
    // The order is that of the fields of `t`; `create_options` puts `buf_pos` before
    // `global_offset`, and a swap would still compile.
    return t{o.text_line, o.text_char, o.global_offset, o.buf_pos};
}

t with_buf_pos(const t& p, int64_t buf_pos) {
    t q = p;
    q.buf_pos = buf_pos;
    return q;
}

}  // namespace parenlib::Sexp::Parse_pos
