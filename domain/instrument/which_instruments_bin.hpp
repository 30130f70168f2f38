#pragma once

// The binary form of selections: the boolean expression's form, each predicate as its index
// byte (0 `All` to 14 `Trading`) and then its arguments in order; a regular expression is its
// pattern text, compiled again when read.

#include "base/plinth/lib/utility/blang_bin.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/instrument/which_instruments.hpp"
#include "domain/symbol/currency.hpp"
#include "domain/symbol/kind/kind_flat_bin.hpp"
#include "domain/symbol/pcre_rex_bin.hpp"
#include "domain/symbol/source/quote_source_type_bin.hpp"

template <>
struct wirepack::detail::converter_form<tolvar::Which_instruments::detail::currency_conv,
                                        tolvar::Symbol::Currency::t> {
    using type = tolvar::Symbol::Currency::detail::form;
};

namespace tolvar::Which_instruments {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Which_instruments
