#pragma once
// What the targets of binary readers check of every read: where a refusal points, what kind it
// is and that it leaves the position cell; that an accepted value writes back to bytes that
// read back alike; and what a value read from S-expression text may fail with.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/parse_error.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/wirepack/lib/common.hpp"
#include "base/wirepack/lib/utils.hpp"
#include "fuzz/fuzz_target.hpp"

namespace fuzz::Binary_reads {

// The buffer's bytes, to compare what two writes wrote.
inline std::string bytes(const wirepack::Common::buf& b) {
    return parenlib::Bigstring::sub_string(b, 0, b.length());
}

// Whether the exception `e` holds is `Buffer_short`.
inline bool is_buffer_short(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const wirepack::Common::Buffer_short&) {
        return true;
    } catch (...) {
        return false;
    }
}

// What `reader`, called as reader(b, pos), reads from the start of `b`; nothing when it refuses
// the bytes. A value must end inside the buffer; a refusal must be a read error whose code
// `documented` accepts, or a wrapped exception that `wrapped` accepts (a `Buffer_short`
// unless told otherwise), at a position inside the buffer, and leave the position cell at 0.
// Anything else is a fault: it ends the run or escapes.
template <typename Reader, typename Documented,
          typename Wrapped = bool (*)(const std::exception_ptr&)>
auto read(const wirepack::Common::buf& b, Reader reader, Documented documented,
          Wrapped wrapped = is_buffer_short)
    -> std::optional<std::invoke_result_t<Reader&, const wirepack::Common::buf&, int64_t&>> {
    namespace Common = wirepack::Common;
    int64_t pos = 0;
    try {
        auto v = reader(b, pos);
        require(pos > 0 && pos <= b.length(), "an accepted value lies inside the buffer");
        return v;
    } catch (const Common::Read_error& e) {
        if (!documented(e.code())) {
            fail("a refusal is a documented read error, not " +
                 Common::Read_error_code::to_string(e.code()));
        }
        require(e.position() >= 0 && e.position() <= b.length(),
                "a read error points inside the buffer");
    } catch (const Common::Read_exc& e) {
        if (!wrapped(e.inner())) {
            fail("a wrapped refusal is a documented one, not " +
                 parenlib::Sexp::to_string_hum(parenlib::Conv::sexp_of_exn(e.inner())));
        }
        require(e.position() >= 0 && e.position() <= b.length(),
                "a wrapped refusal points inside the buffer");
    }
    require(pos == 0, "a refused read leaves the position");
    return std::nullopt;
}

// What `reader` (as in `read`) reads of `v` written by `writer`: the read fills exactly the
// bytes written, and the value read writes the same bytes again.
template <typename T, typename Writer, typename Reader>
T reads_back(const T& v, const Writer& writer, Reader reader) {
    const wirepack::Common::buf once = wirepack::Utils::bin_dump(writer, v);
    int64_t pos = 0;
    T again = reader(once, pos);
    require(pos == once.length(), "a written value fills its bytes");
    require(bytes(wirepack::Utils::bin_dump(writer, again)) == bytes(once),
            "a written value reads back equal");
    return again;
}

// What `read`, called on the S-expression of `text`, makes of it; nothing when the text is no
// single S-expression or `read` refuses it with a conversion error.
template <typename Read>
auto of_text(std::string_view text, Read read)
    -> std::optional<std::invoke_result_t<Read&, const parenlib::Sexp::t&>> {
    parenlib::Sexp::t s;
    try {
        s = parenlib::Sexp::of_string(text);
    } catch (const parenlib::Sexp::Parse_error&) {
        return std::nullopt;
    } catch (const parenlib::Failure&) {
        return std::nullopt;
    }
    try {
        return read(s);
    } catch (const parenlib::Conv::Of_sexp_error&) {
        return std::nullopt;
    }
}

}  // namespace fuzz::Binary_reads
