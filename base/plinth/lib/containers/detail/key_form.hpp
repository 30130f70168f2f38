#pragma once

// The binary form of a key: that of the binary converters its description carries (the
// members `bin_size_t`, `bin_write_t_`, `bin_read_t_` and `bin_read_t__`, e.g. by deriving from
// `wirepack::Binable::S<t, Form>`), else its type's own, `wirepack::Bin<t>`.

#include <cstdint>
#include <type_traits>

#include "base/wirepack/lib/bin.hpp"

namespace plinth::Bin_forms {

// The form of D::t made of the binary converters D carries.
template <typename D>
struct converters_form {
    using value_type = typename D::t;
    static int64_t size(const value_type& v) { return D::bin_size_t(v); }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& v) {
        return D::bin_write_t_(p, e, v);
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) { return D::bin_read_t_(c, e); }
    static value_type read_after_tag(wirepack::sptr_ptr c, wirepack::eptr e, int64_t hash) {
        return D::bin_read_t__(c, e, hash);
    }
};

// The form of keys of type K described by D.
template <typename D, typename K = typename D::t>
using described_form = std::conditional_t < requires(const K& k) {
    D::bin_size_t(k);
}
, converters_form<D>, wirepack::Bin < K >> ;

}  // namespace plinth::Bin_forms
