#pragma once

// The binary form of an ivar: that of an option of its value, absent while the ivar is empty.
// Waiting callbacks are never written; reading always makes a new ivar, full when the option
// is present.

#include <optional>

#include "base/wirepack/lib/binable.hpp"
#include "concurrency/kernel/core/ivar.hpp"

namespace wirepack {

template <typename T>
struct Bin<nimbic::Ivar::t<T>> {
    using value_type = nimbic::Ivar::t<T>;
    using option_form = Bin<std::optional<T>>;
    static constexpr std::string_view name = option_form::name;
    static int64_t size(const value_type& i) { return option_form::size(nimbic::Ivar::peek(i)); }
    static sptr write(sptr p, eptr e, const value_type& i) {
        return option_form::write(p, e, nimbic::Ivar::peek(i));
    }
    static value_type read(sptr_ptr c, eptr e) {
        std::optional<T> v = option_form::read(c, e);
        return v ? nimbic::Ivar::create_full(std::move(*v)) : nimbic::Ivar::create<T>();
    }
    [[noreturn]] static value_type read_after_tag(sptr_ptr c, eptr e, int64_t tag) {
        option_form::read_after_tag(c, e, tag);
    }
};

}  // namespace wirepack

namespace nimbic::Ivar {
template <typename T>
using Bin_io = wirepack::Binable::S<t<T>>;
}  // namespace nimbic::Ivar
