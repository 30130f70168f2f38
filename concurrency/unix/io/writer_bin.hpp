#pragma once

// The binary form of a writer's buffer age limit: the 4-byte tag of the constructor's name,
// then for At_most the span as a float (12 bytes; Unlimited is 4).

#include <cstdint>
#include <string_view>

#include "base/wirepack/lib/binable.hpp"
#include "concurrency/unix/io/writer_record.hpp"

namespace nimbic::Writer {

struct Buffer_age_limit_form {
    using value_type = buffer_age_limit;
    static constexpr std::string_view name = "writer.t";
    static int64_t size(const buffer_age_limit& l);
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const buffer_age_limit& l);
    static buffer_age_limit read(wirepack::sptr_ptr c, wirepack::eptr e);
    static buffer_age_limit read_after_tag(wirepack::sptr_ptr c, wirepack::eptr e, int64_t tag);
};
// The nine converters: `bin_size_buffer_age_limit` is `Buffer_age_limit_bin_io::bin_size_t`.
using Buffer_age_limit_bin_io = wirepack::Binable::S<buffer_age_limit, Buffer_age_limit_form>;

}  // namespace nimbic::Writer
