#pragma once

// Marshalled values: whole blocks of `Bigstring_marshal`, a 20-byte header giving the length of
// the data that follows, then the data.

#include <cstdint>
#include <string>

#include "base/plinth/lib/bytes/bigstring_marshal.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/reader_refill.hpp"

namespace nimbic::Reader {

struct read_marshal_options {
    // The longest block, header included; a header announcing a longer one fails before
    // anything is allocated for it.
    int64_t max_len = plinth::Bigstring_marshal::max_block_length;
};

namespace Internal {
// The next whole block. Its buffer grows only as the data arrives. Fails with "Reader.read_marshal
// got EOF with bytes remaining" when the input ends inside the header or the data (an end right
// after the header is Eof), and with "Reader.read_marshal" for a block over `max_len`.
Deferred::t<Read_result::t<plinth::Bigstring::t>> read_marshal_block(const t& r, int64_t max_len);
}  // namespace Internal

// The next block, header and data as one string; Eof at the end of the input before a block.
Deferred::t<Read_result::t<std::string>> read_marshal_raw(const t& r, read_marshal_options o = {});

// The next block decoded as T, which the block does not record: a block of another type fails
// as `Bigstring_marshal::unmarshal` does.
template <typename T>
Deferred::t<Read_result::t<T>> read_marshal(const t& r, read_marshal_options o = {}) {
    return Internal::do_read(r, [&] {
        return Deferred::map(Internal::read_marshal_block(r, o.max_len),
                             [](const Read_result::t<plinth::Bigstring::t>& block) {
                                 return Read_result::map(block, [](const plinth::Bigstring::t& b) {
                                     return plinth::Bigstring_marshal::unmarshal<T>(b);
                                 });
                             });
    });
}

}  // namespace nimbic::Reader
