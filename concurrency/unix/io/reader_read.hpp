#pragma once

// Taking bytes, characters, delimited pieces, lines and length-prefixed strings out of a reader.
// The public operations run one at a time on a reader; the inner ones, used by the decoders and
// the whole-input operations, leave that rule to their callers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/plinth/lib/bytes/substring.hpp"
#include "base/plinth/lib/lists/ordered_collection_common.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/unix/io/reader.hpp"

namespace nimbic::Reader {

namespace Really_read {
struct Ok {
    bool operator==(const Ok&) const = default;
};
// End of file after `count` bytes were stored.
struct Eof {
    int64_t count;
    bool operator==(const Eof&) const = default;
};
using t = std::variant<Ok, Eof>;
}  // namespace Really_read

namespace Delimiter {
struct Char {
    char c;
};
struct Pred {
    std::function<bool(char)> f;
};
using t = std::variant<Char, Pred>;
}  // namespace Delimiter

namespace Read_until {
struct Ok {
    std::string value;
    bool operator==(const Ok&) const = default;
};
// End of file after these (non-empty) bytes, no delimiter found.
struct Eof_without_delim {
    std::string value;
    bool operator==(const Eof_without_delim&) const = default;
};
struct Eof {
    bool operator==(const Eof&) const = default;
};
// More than the maximum read without a delimiter; all of those bytes.
struct Max_exceeded {
    std::string value;
    bool operator==(const Max_exceeded&) const = default;
};
using t = std::variant<Ok, Eof_without_delim, Eof>;
using with_max = std::variant<Ok, Eof_without_delim, Eof, Max_exceeded>;
}  // namespace Read_until

// A line read under a length bound, for input from peers that are not trusted: at most `max_len`
// bytes of one line are ever held.
namespace Bounded_line {
// The bytes before the newline; nothing else is removed.
struct Ok {
    std::string line;
    bool operator==(const Ok&) const = default;
};
// End of file after these (non-empty) bytes, no newline found.
struct Eof_without_newline {
    std::string partial;
    bool operator==(const Eof_without_newline&) const = default;
};
struct Eof {
    bool operator==(const Eof&) const = default;
};
// More than `max_len` bytes before a newline. The whole line, its newline included, was
// consumed and dropped; reading goes on at the next line.
struct Too_long {
    bool operator==(const Too_long&) const = default;
};
using t = std::variant<Ok, Eof_without_newline, Eof, Too_long>;
}  // namespace Bounded_line

// A window onto the caller's string; pos defaults to 0, len to the rest of the string.
using slice_options = plinth::Ordered_collection_common::pos_len;
using string_ptr = std::shared_ptr<std::string>;

// Between 1 and the slice's length bytes, without waiting once a byte is buffered. An empty slice
// fails with "Reader.read_substring with empty string".
Deferred::t<Read_result::t<int64_t>> read(const t& r, const string_ptr& s, slice_options o = {});
Deferred::t<Read_result::t<int64_t>> read_substring(const t& r, const plinth::Substring::t& s);
Deferred::t<Read_result::t<int64_t>> read_bigsubstring(const t& r,
                                                       const plinth::Bigsubstring::t& s);
// Fills the whole slice, or stops at end of file.
Deferred::t<Really_read::t> really_read(const t& r, const string_ptr& s, slice_options o = {});
Deferred::t<Really_read::t> really_read_substring(const t& r, const plinth::Substring::t& s);
Deferred::t<Really_read::t> really_read_bigsubstring(const t& r, const plinth::Bigsubstring::t& s);
Deferred::t<Read_result::t<char>> read_char(const t& r);
Deferred::t<Read_until::t> read_until(const t& r, const Delimiter::t& d, bool keep_delim);
Deferred::t<Read_until::with_max> read_until_max(const t& r, const Delimiter::t& d, bool keep_delim,
                                                 int64_t max);
// A line without its newline and one carriage return before it; a last line without a newline
// counts, keeping its carriage return.
Deferred::t<Read_result::t<std::string>> read_line(const t& r);
// Waits `wait_time` at each end of file until a whole line is there or the reader is closed.
Deferred::t<std::optional<std::string>> really_read_line(plinth::Span::t wait_time, const t& r);
// A length in decimal on a line of its own, then that many bytes.
Deferred::t<Read_result::t<std::string>> recv(const t& r);
// One line of at most `max_len` bytes before its newline.
Deferred::t<Bounded_line::t> read_bounded_line(const t& r, int64_t max_len);

namespace Internal {
Deferred::t<Read_result::t<int64_t>> read_substring(const t& r, const plinth::Substring::t& s);
Deferred::t<Read_result::t<int64_t>> read_bigsubstring(const t& r,
                                                       const plinth::Bigsubstring::t& s);
Deferred::t<Really_read::t> really_read_substring(const t& r, const plinth::Substring::t& s);
Deferred::t<Really_read::t> really_read_bigsubstring(const t& r, const plinth::Bigsubstring::t& s);
Deferred::t<Read_result::t<char>> read_char(const t& r);
// The offset in the buffer of the first buffered byte matching `d`.
std::optional<int64_t> first_char(const t& r, const Delimiter::t& d);
Deferred::t<Read_until::with_max> read_until_gen(const t& r, const Delimiter::t& d, bool keep_delim,
                                                 std::optional<int64_t> max);
Deferred::t<Read_until::t> read_until(const t& r, const Delimiter::t& d, bool keep_delim);
// `read_until` of a newline, one carriage return removed from a line that ended with one.
Deferred::t<Read_until::t> read_line_gen(const t& r);
Deferred::t<Read_result::t<std::string>> read_line(const t& r);
}  // namespace Internal

}  // namespace nimbic::Reader
