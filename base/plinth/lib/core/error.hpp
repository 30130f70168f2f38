#pragma once

// An error is an info used as the reason of a failure: the same type and operations, plus two
// ways to raise one as `Info::Exn`.

#include <string>
#include <utility>

#include "base/plinth/lib/core/info.hpp"

namespace plinth::Error {

using t = Info::t;

using Info::create;
using Info::of_exn;
using Info::of_lazy;
using Info::of_list;
using Info::of_string;
using Info::of_thunk;
using Info::sexp_of_t;
using Info::t_of_sexp;
using Info::tag;
using Info::tag_arg;
using Info::to_exn;
using Info::to_string_hum;

// Raises `Info::Exn` carrying `error`.
[[noreturn]] void raise(const t& error);

// Raises `Info::Exn` carrying `Info::create(message, value, sexp_of)`; the value is converted
// only when the error is first rendered.
template <typename V, typename F>
[[noreturn]] void failwiths(std::string message, V value, F sexp_of) {
    raise(Info::create(std::move(message), std::move(value), std::move(sexp_of)));
}

}  // namespace plinth::Error
