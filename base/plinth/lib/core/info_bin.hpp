#pragma once

// The binary form of infos: exactly the bytes of the evaluated message, its constructor index
// as one byte and its fields in order (S-expressions in their binary form, named
// "info.Sexp.t"). Writing forces the info; reading gives an evaluated one. Sizing, writing and
// reading walk nested messages with an explicit stack, so input depth never reaches the call
// stack.

#include <cstdint>
#include <string_view>

#include "base/plinth/lib/core/info.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/sexp_form.hpp"

namespace plinth::Info {

// The forms infos are written with; only the info's own converters are offered.
namespace detail {

// The S-expressions inside infos: the S-expression's bytes, under a name of their own.
namespace Sexp {
using t = parenlib::Sexp::t;
inline constexpr std::string_view name = "info.Sexp.t";
using Form = wirepack::Sexp_form::named<name>;
using Bin_io = wirepack::Binable::S<t, Form>;
}  // namespace Sexp

namespace Message {
int64_t bin_size_t(const t& m);
wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& m);
// `Sum_tag` "info.Message.t" (or "info.Sexp.t" inside an S-expression) on an unknown index.
t bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<t> = {});
// Always `Variant_wrong_type` "info.Message.t".
t bin_read_t__(wirepack::sptr_ptr c, wirepack::eptr e, int64_t hash, parenlib::tag<t> = {});
// The nine converters of `Info.Message.t`.
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Message

}  // namespace detail

int64_t bin_size_t(const t& info);
wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& info);
t bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<t> = {});
t bin_read_t__(wirepack::sptr_ptr c, wirepack::eptr e, int64_t hash, parenlib::tag<t> = {});

// The nine converters of `Info.t`.
using Bin_io = wirepack::Binable::S<t>;

}  // namespace plinth::Info

namespace plinth::Error {
// An error is an info: the same nine converters.
using Bin_io = Info::Bin_io;
}  // namespace plinth::Error
