/*
 * Reads one length-prefixed frame in two stages: the header goes into the reader's
 * `wirepack_len_buf`, and once the length has passed its checks the body goes into `wirepack_buf`.
 * Only the length is answered, so the caller must take the body from the shared buffer before
 * another frame is read. The other functions turn bad lengths and decoder failures into errors
 * that carry the reader's state, and release an oversized buffer.
 */
#include "concurrency/unix/io/reader_wirepack.hpp"

#include <algorithm>
#include <exception>

#include "base/sexp/core/format.hpp"
#include "base/wirepack/lib/common.hpp"
#include "base/wirepack/lib/read_ml.hpp"
#include "concurrency/unix/io/reader_read.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic::Reader::Internal {

namespace {

template <typename... Args>
[[noreturn]] void fail(const t& r, const char* fmt, Args... args) {
    Sexp_failure::raise(
        "Reader.read_wirepack",
        parenlib::Sexp::list({parenlib::Sexp::atom(parenlib::format(fmt, args...)), sexp_of_t(r)}));
}

// Copies the frame's body into `wirepack_buf` as it arrives.
Deferred::t<Really_read::t> read_body(const t& r, int64_t len, int64_t max_len) {
    // An empty body is complete already. In the loop it would wait for bytes that belong to the
    // next frame, or take the end of the input for a cut one.
    if (len == 0) {
        return Deferred::return_(Really_read::t{Really_read::Ok{}});
    }
    int64_t stored = 0;
    return loop<Really_read::t>(
        r, [len, max_len, stored](const t& r, fill f) mutable -> std::optional<Really_read::t> {
            if (f == fill::Eof) {
                return Really_read::Eof{stored};
            }
            // Takes no more than the frame still lacks: with 100 bytes available, len 60 and 20
            // stored, n is 40 and the other 60 stay buffered.
            int64_t n = std::min(r->available, len - stored);
            int64_t have = r->wirepack_buf.length();
            // Growth follows the bytes received, not the length announced. If 4096 bytes are held
            // and 5000 are needed, the new length is max(5000, 8192) = 8192, or max_len if that is
            // less. The cap still leaves room, since stored + n <= len <= max_len.
            if (stored + n > have) {
                plinth::Bigstring::t grown = plinth::Bigstring::t::allocate(
                    std::min(max_len, std::max(stored + n, 2 * have)));
                std::copy_n(r->wirepack_buf.data(), stored, grown.data());
                r->wirepack_buf = grown;
            }
            std::copy_n(r->buf.data() + r->pos, n, r->wirepack_buf.data() + stored);
            consume(r, n);
            stored += n;
            if (stored == len) {
                return Really_read::Ok{};
            }
            return std::nullopt;
        });
}

}  // namespace

void wrong_length(const t& r, int64_t pos, int64_t len) {
    fail(r, "pos_ref <> len, (%d <> %d)", pos, len);
}

namespace {
// Whether `e` says a decoder wanted bytes past the end of its buffer, directly or wrapped by a
// type's reader.
bool past_the_end(const std::exception_ptr& e) {
    // Ends the recursion when a wrapper holds no inner exception; rethrowing a null pointer is
    // undefined.
    if (!e) {
        return false;
    }
    try {
        std::rethrow_exception(e);
    } catch (const wirepack::Common::Buffer_short&) {
        return true;
    } catch (const wirepack::Common::Read_exc& x) {
        return past_the_end(x.inner());
    } catch (...) {
        return false;
    }
}
}  // namespace

// Call it from within a catch handler: both current_exception and the bare `throw` need an
// exception being handled.
void value_failed(const t& r) {
    if (!past_the_end(std::current_exception())) {
        throw;
    }
    Sexp_failure::raise_current("Reader.read_wirepack", sexp_of_t(r));
}

void shrink_wirepack_buf(const t& r) {
    // If the read buffer is 32768 bytes long, a frame buffer of 20000 is kept and one of 40000 is
    // replaced.
    if (r->wirepack_buf.length() > std::max(initial_wirepack_buf_len, r->buf.length())) {
        r->wirepack_buf = plinth::Bigstring::t::allocate(initial_wirepack_buf_len);
    }
}

Deferred::t<Read_result::t<int64_t>> read_wirepack_frame(const t& r, int64_t max_len) {
    plinth::Bigsubstring::t header = plinth::Bigsubstring::create(r->wirepack_len_buf);
    return Deferred::bind(
        Internal::really_read_bigsubstring(r, header), [r, max_len](const Really_read::t& got) {
            using R = Read_result::t<int64_t>;
            if (const auto* eof = std::get_if<Really_read::Eof>(&got)) {
                // Not one header byte came, so the input ended between two frames; a partly read
                // header fails below.
                if (eof->count == 0) {
                    return Deferred::return_(R{Read_result::Eof{}});
                }
                fail(r, "got Eof with %d bytes left over", eof->count);
            }
            int64_t pos = 0;
            int64_t len = wirepack::Read_ml::bin_read_int_64bit(r->wirepack_len_buf, pos);
            if (pos != r->wirepack_len_buf.length()) {
                wrong_length(r, pos, len);
            }
            // Both bounds are checked before read_body, which relies on 0 <= len <= max_len for
            // its copies and its growth.
            if (len > max_len) {
                fail(r, "max read length exceeded: %d > %d", len, max_len);
            }
            if (len < 0) {
                fail(r, "negative length %d", len);
            }
            return Deferred::map(read_body(r, len, max_len), [r, len](const Really_read::t& body) {
                if (const auto* eof = std::get_if<Really_read::Eof>(&body)) {
                    if (eof->count == 0) {
                        return R{Read_result::Eof{}};
                    }
                    fail(r, "got Eof with %d bytes left over", eof->count);
                }
                return R{Read_result::Ok<int64_t>{len}};
            });
        });
}

}  // namespace nimbic::Reader::Internal
