#pragma once

// Marshalled values: the block of `Bigstring_marshal`, queued whole in a buffer of its own.

#include "base/plinth/lib/bytes/bigstring_marshal.hpp"
#include "concurrency/unix/io/writer_flush.hpp"
#include "concurrency/unix/io/writer_record.hpp"

namespace nimbic::Writer {

// The block of `v`, after the bytes already buffered; it is never copied into the buffer.
template <typename T>
void write_marshal(const t& w, const T& v) {
    detail::ensure_can_write(w);
    plinth::Bigstring::t b = plinth::Bigstring_marshal::marshal(v);
    const int64_t len = b.length();
    detail::schedule_unscheduled(w, Destroy_or_keep::t::Keep);
    detail::add_iovec(w, Destroy_or_keep::t::Destroy, iovec{std::move(b), 0, len}, true);
    detail::maybe_start_writer(w);
}

}  // namespace nimbic::Writer
