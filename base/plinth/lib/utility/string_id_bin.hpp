#pragma once

// The binary form of an identifier: its string's form, read back unchecked. `Stable::V1`
// freezes the converters.

#include "base/plinth/lib/utility/string_id.hpp"
#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::String_id {
inline int64_t bin_size_t(const t& x) {
    return wirepack::Bin<std::string>::size(x.text());
}
inline wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& x) {
    return wirepack::Bin<std::string>::write(p, e, x.text());
}
inline t bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<t> = {}) {
    return t::unchecked(wirepack::Bin<std::string>::read(c, e));
}
inline t bin_read_t__(wirepack::sptr_ptr c, wirepack::eptr e, int64_t n, parenlib::tag<t> = {}) {
    return t::unchecked(wirepack::Bin<std::string>::read_after_tag(c, e, n));
}
using Bin_io = wirepack::Binable::S<t>;

namespace Stable::V1 {
using String_id::Bin_io;
using String_id::sexp_of_t;
using String_id::t;
using String_id::t_of_sexp;
}  // namespace Stable::V1
}  // namespace plinth::String_id
