#pragma once

// The binary forms of consolidation configurations: a kind is its code byte; sources are
// their count, then per pair the RIC as a string and the kind byte; an element its fields in
// order (the span and the override as 8-byte floats); a configuration the element count, then
// the elements. Every configuration reader applies the configuration rule and lets its
// Failure through unwrapped.

#include <vector>

#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "base/wirepack/lib/utils.hpp"
#include "domain/forms/bin_form.hpp"
#include "domain/market/identifier_field_bin.hpp"
#include "domain/tick/consolidator_config.hpp"

template <>
struct wirepack::detail::converter_form<tolvar::Consolidator::Consolidation::conv,
                                        tolvar::Consolidator::Consolidation::t> {
    using type = Form::list<Form::pair<tolvar::Identifier::Bin_form<tolvar::Symbol::Reuters>,
                                       Bin<tolvar::Consolidator::Tick_fields::t>>>;
};
template <>
struct wirepack::detail::converter_form<tolvar::Consolidator::detail::decimal_conv, double> {
    using type = Bin<double>;
};

namespace tolvar::Consolidator {

TOLVAR_BIN_IO_OF(Tick_fields)
namespace Consolidation {
using Bin_io =
    wirepack::Binable::S<t, wirepack::form_of_converter<Consolidation::conv, Consolidation::t>>;
}

namespace detail {
struct config_checked {
    using t = Config::t;
    using Repr = wirepack::Bin<std::vector<Config::element>>;
    static const std::vector<Config::element>& to_binable(const t& c) {
        return Config::elements(c);
    }
    static t of_binable(std::vector<Config::element> e) { return Config::create_exn(std::move(e)); }
};
}  // namespace detail
namespace Config {
using Element_bin_io = wirepack::Binable::S<element>;
using Bin_io = wirepack::Binable::S<t, wirepack::Utils::Make_binable<detail::config_checked>>;
}  // namespace Config

namespace Stable::V1 {
namespace Consolidation {
using Consolidator::Consolidation::Bin_io;
}
namespace Config {
namespace Element {
using Bin_io = Consolidator::Config::Element_bin_io;
}
using Consolidator::Config::Bin_io;
}  // namespace Config
}  // namespace Stable::V1

}  // namespace tolvar::Consolidator
