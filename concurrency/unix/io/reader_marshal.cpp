/*
 * Reads one marshalled block in two stages. `read_marshal_block` fetches the fixed-size header,
 * works out the block's full length from it and checks that against the limit; `read_data` then
 * gathers the rest from the reader's buffer across as many refills as it takes. `read_marshal_raw`
 * wraps this in a single read and copies the finished block into a string. An end of input before
 * the block passes through as `Eof`, while one inside it raises.
 */
#include "concurrency/unix/io/reader_marshal.hpp"

#include <algorithm>

#include "base/sexp/core/format.hpp"
#include "concurrency/unix/io/reader_read.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic::Reader {

namespace Internal {

namespace {

namespace Marshal = plinth::Bigstring_marshal;
using block_result = Read_result::t<plinth::Bigstring::t>;

[[noreturn]] void eof_with_bytes_remaining(int64_t n) {
    Sexp_failure::raise("Reader.read_marshal got EOF with bytes remaining",
                        parenlib::Sexp::atom(std::to_string(n)));
}

// Appends the data after the header already in `block`, growing `block` (at least doubling,
// never beyond the block's length) only as the bytes arrive.
Deferred::t<block_result> read_data(const t& r, plinth::Bigstring::t block, int64_t block_len) {
    // The callback runs once per fill and keeps `stored` and `held` between runs; an empty
    // optional asks for more input.
    return loop<block_result>(r,
                              [block_len, stored = Marshal::header_size, held = std::move(block)](
                                  const t& r, fill f) mutable -> std::optional<block_result> {
                                  if (f == fill::Eof) {
                                      const int64_t data = stored - Marshal::header_size;
                                      if (data == 0) {
                                          return Read_result::Eof{};
                                      }
                                      eof_with_bytes_remaining(data);
                                  }
                                  // Stops at the end of this block, so bytes of whatever follows
                                  // stay in the reader for the next read.
                                  const int64_t n = std::min(r->available, block_len - stored);
                                  const int64_t have = held.length();
                                  // With a 20-byte header and a block of 1000, a first 50 bytes
                                  // need 70, so 70 are allocated (more than twice 20). Another 30
                                  // need 100, and doubling gives 140. The cap of 1000 makes the
                                  // final buffer exactly the block's length.
                                  if (stored + n > have) {
                                      plinth::Bigstring::t grown = plinth::Bigstring::t::allocate(
                                          std::min(block_len, std::max(stored + n, 2 * have)));
                                      std::copy_n(held.data(), stored, grown.data());
                                      held = grown;
                                  }
                                  // Must come before `consume`, which moves `pos`.
                                  std::copy_n(r->buf.data() + r->pos, n, held.data() + stored);
                                  consume(r, n);
                                  stored += n;
                                  if (stored < block_len) {
                                      return std::nullopt;
                                  }
                                  return Read_result::Ok<plinth::Bigstring::t>{held};
                              });
}

}  // namespace

Deferred::t<block_result> read_marshal_block(const t& r, int64_t max_len) {
    plinth::Bigstring::t header = plinth::Bigstring::t::allocate(Marshal::header_size);
    return Deferred::bind(
        Internal::really_read_bigsubstring(r, plinth::Bigsubstring::create(header)),
        [r, header, max_len](const Really_read::t& got) {
            if (const auto* eof = std::get_if<Really_read::Eof>(&got)) {
                if (eof->count == 0) {
                    return Deferred::return_(block_result{Read_result::Eof{}});
                }
                eof_with_bytes_remaining(eof->count);
            }
            const int64_t block_len = Marshal::header_size + Marshal::marshal_data_size(header);
            // Compares the whole block, header included: with a limit of 100, a header announcing
            // 80 bytes of data passes and one announcing 81 fails.
            if (block_len > max_len) {
                Sexp_failure::raise("Reader.read_marshal",
                                    parenlib::Sexp::list({parenlib::Sexp::atom(parenlib::format(
                                                              "max read length exceeded: %d > %d",
                                                              block_len, max_len)),
                                                          sexp_of_t(r)}));
            }
            // The block is already complete. `read_data` would wait for more input and, if that
            // had ended, answer `Eof` and lose this block.
            if (block_len == Marshal::header_size) {
                return Deferred::return_(
                    block_result{Read_result::Ok<plinth::Bigstring::t>{header}});
            }
            return read_data(r, header, block_len);
        });
}

}  // namespace Internal

Deferred::t<Read_result::t<std::string>> read_marshal_raw(const t& r, read_marshal_options o) {
    return Internal::do_read(r, [&] {
        return Deferred::map(Internal::read_marshal_block(r, o.max_len),
                             [](const Read_result::t<plinth::Bigstring::t>& block) {
                                 // `map` hands on `Eof` untouched, so the copy is made only for a
                                 // whole block.
                                 return Read_result::map(block, [](const plinth::Bigstring::t& b) {
                                     return plinth::Bigstring::to_string(b);
                                 });
                             });
    });
}

}  // namespace nimbic::Reader
