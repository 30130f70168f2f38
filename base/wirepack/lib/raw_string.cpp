/*
 * Copies a slice of a string to or from raw addresses with no length code, so the reader must
 * already know `len`. The slice is checked against the string first, then the buffer for room;
 * nothing is copied and no cursor moves until both pass.
 */
#include <cstring>

#include "base/sexp/core/exception.hpp"
#include "base/wirepack/lib/unsafe_read_c.hpp"
#include "base/wirepack/lib/unsafe_write_c.hpp"

namespace wirepack {

namespace {
// The argument checks shared by both directions; `op` prefixes the messages.
void check_range(const char* op, int64_t pos, int64_t len, int64_t str_len) {
    auto fail = [op](const char* what) { throw parenlib::Failure(std::string(op) + ": " + what); };
    if (pos < 0) {
        fail("pos < 0");
    }
    if (len < 0) {
        fail("len < 0");
    }
    // Subtracting avoids the overflow `pos + len` could hit. With str_len 5 and len 3, pos 2
    // passes and pos 3 fails.
    if (pos > str_len - len) {
        fail("pos + len > str_len");
    }
}
}  // namespace

Unsafe_write_c::sptr Unsafe_write_c::bin_write_raw_string(sptr p, eptr e, std::string_view s,
                                                          int64_t pos, int64_t len) {
    check_range("Wirepack.unsafe_write_c.bin_write_raw_string", pos, len,
                static_cast<int64_t>(s.size()));
    return Encoding::write_raw(p, e, s.data() + pos, len);
}

// `s` is overwritten in place and never grown, so the caller sizes it beforehand.
void Unsafe_read_c::bin_read_raw_string(sptr_ptr c, eptr e, std::string& s, int64_t pos,
                                        int64_t len) {
    check_range("Wirepack.unsafe_read_c.bin_read_raw_string", pos, len,
                static_cast<int64_t>(s.size()));
    Encoding::need(*c, e, len);
    std::memmove(s.data() + pos, *c, static_cast<std::size_t>(len));  // `*c` may point into `s`
    *c += len;
}

}  // namespace wirepack
