#pragma once

// Binary forms of the per-vendor configurations, derived from their records: fields in
// declaration order, no names, no length; an optional field is 00, or 01 and the value. A
// password is its text as a string. Throttles and middlewares are an index byte; the Exegy
// subscription mode is the 4-byte tag of its name ("qf_intf.Config.Exegy.t" in its errors).

#include <string>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/feed/qf_intf_config.hpp"
#include "domain/forms/bin_form.hpp"
#include "domain/instrument/which_instruments_bin.hpp"

namespace tolvar::Qf_intf::Config {

namespace Password {
inline int64_t bin_size_t(const t& p) {
    return wirepack::Bin<std::string>::size(p.reveal());
}
inline wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& x) {
    return wirepack::Bin<std::string>::write(p, e, x.reveal());
}
inline t bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<t> = {}) {
    return t(wirepack::Bin<std::string>::read(c, e));
}
inline t bin_read_t__(wirepack::sptr_ptr c, wirepack::eptr e, int64_t n, parenlib::tag<t> = {}) {
    return t(wirepack::Bin<std::string>::read_after_tag(c, e, n));
}
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Password

namespace Activ {
TOLVAR_BIN_IO_OF(Throttle_spec)
TOLVAR_BIN_IO_OF(Subscription_throttle)
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Activ

TOLVAR_BIN_IO_OF(Reuters)

TOLVAR_BIN_IO_OF(Ouch_pricing)

namespace Mama {
using Bin_io_mw = wirepack::Binable::S<mw>;
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Mama

TOLVAR_BIN_IO_OF(Dart)

namespace Exegy {
TOLVAR_BIN_IO_OF(Subscription_mode)
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Exegy

}  // namespace tolvar::Qf_intf::Config
