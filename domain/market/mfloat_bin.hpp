#pragma once

// The binary form of marked floats: the float's 8 bytes.

#include "base/wirepack/lib/binable.hpp"
#include "domain/market/mfloat.hpp"

namespace tolvar::Mfloat {

namespace detail {
struct form {
    using value_type = t;
    using El = wirepack::Bin<double>;
    static constexpr std::string_view name = El::name;
    static int64_t size(const t& x) { return El::size(x.value); }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const t& x) {
        return El::write(p, e, x.value);
    }
    static t read(wirepack::sptr_ptr c, wirepack::eptr e) { return t{El::read(c, e)}; }
    static t read_after_tag(wirepack::sptr_ptr c, wirepack::eptr e, int64_t h) {
        return t{El::read_after_tag(c, e, h)};
    }
};
}  // namespace detail

using Bin_io = wirepack::Binable::S<t, detail::form>;

}  // namespace tolvar::Mfloat
