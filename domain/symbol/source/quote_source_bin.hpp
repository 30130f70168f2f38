#pragma once

// The binary form of quote sources: the position byte, then the payload's form. Identifier
// texts are read back unchecked.

#include "base/wirepack/lib/derived.hpp"
#include "domain/market/identifier_bin.hpp"
#include "domain/symbol/source/feedos_bin.hpp"
#include "domain/symbol/source/mama_bin.hpp"
#include "domain/symbol/source/quote_source.hpp"

template <typename Unit>
struct wirepack::detail::converter_form<tolvar::Symbol::Quote_source::identifier_conv<Unit>,
                                        typename Unit::t> {
    using type = tolvar::Identifier::Bin_form<Unit>;
};
template <>
struct wirepack::detail::converter_form<tolvar::Symbol::Quote_source::feedos_conv,
                                        tolvar::Symbol::Feedos::t> {
    using type = Bin<tolvar::Symbol::Feedos::t>;
};

namespace tolvar::Symbol::Quote_source {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Symbol::Quote_source
