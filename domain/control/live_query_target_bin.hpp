#pragma once

// The binary forms of query targets: a news symbol as the 4-byte little-endian tag 2h + 1 of
// its constructor name's hash h, then the string; a target as its index byte, then its
// argument's form.

#include "base/wirepack/lib/derived.hpp"
#include "base/wirepack/lib/unsafe_common.hpp"
#include "domain/control/live_query_args_bin.hpp"
#include "domain/control/live_query_target.hpp"

namespace tolvar::Live_query {

namespace News_sym {
static_assert(wirepack::Encoding::hash_variant("Reuters") == -557375052);
static_assert(wirepack::Encoding::hash_variant("Bloomberg") == -256774821);

int64_t bin_size_t(const t& n);
wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& n);
// The 4-byte tag, then the body; a tag that is no constructor's (an even one included) is the
// read error `Variant`.
t bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<t> = {});
// The body after a tag of hash `hash`; `No_variant_match` for another hash.
t bin_read_t__(wirepack::sptr_ptr c, wirepack::eptr e, int64_t hash, parenlib::tag<t> = {});
using Bin_io = wirepack::Binable::S<t>;
}  // namespace News_sym

namespace Target {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Target

}  // namespace tolvar::Live_query
