#pragma once

// An identifier field's binary form: the identifier's own (its string).

#include "base/wirepack/lib/bin.hpp"
#include "domain/market/identifier_bin.hpp"
#include "domain/market/identifier_field.hpp"

template <typename Unit>
struct wirepack::detail::converter_form<tolvar::Identifier_field::conv<Unit>,
                                        typename tolvar::Identifier::Make<Unit>::t> {
    using type = tolvar::Identifier::Bin_form<Unit>;
};
