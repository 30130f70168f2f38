#pragma once

// What the checker of frozen serialisation forms takes and gives. `Arg` is the description
// `Stable_unit_test::Make` is made from (of the binary converters in `Bin_io` the checker uses
// the size, the checked writer and the checked reader); `S` is what it gives. A declaration
// only: nothing in the library is built on it.

#include <concepts>
#include <cstdint>
#include <vector>

#include "base/plinth/lib/utility/stable_unit_test.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/common.hpp"

namespace plinth::Stable_unit_test_intf {

template <typename D>
concept Arg = requires(const typename D::t& v, const parenlib::Sexp::t& s, wirepack::Common::buf& b,
                       wirepack::Common::pos p, wirepack::Common::pos_ref r) {
    { D::equal(v, v) } -> std::same_as<bool>;
    { D::examples() } -> std::same_as<std::vector<Stable_unit_test::example<typename D::t>>>;
    { D::Bin_io::bin_size_t(v) } -> std::same_as<int64_t>;
    { D::Bin_io::bin_write_t(b, p, v) } -> std::same_as<wirepack::Common::pos>;
    { D::Bin_io::bin_read_t(b, r) } -> std::same_as<typename D::t>;
    { D::t_of_sexp(s) } -> std::same_as<typename D::t>;
    { D::sexp_of_t(v) } -> std::same_as<parenlib::Sexp::t>;
};

// The two labelled checks, "sexp" then "bin_io".
template <typename M>
concept S = requires {
    { M::tests() } -> std::same_as<std::vector<Stable_unit_test::check>>;
};

}  // namespace plinth::Stable_unit_test_intf
