#pragma once

// The binary form of instruments: the nine fields in declaration order, each in its own
// binary form, then `validated` as a bool, read back as written.

#include <string_view>
#include <vector>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/forms/bin_form.hpp"
#include "domain/instrument/instrument.hpp"
#include "domain/market/identifier_bin.hpp"
#include "domain/symbol/currency.hpp"
#include "domain/symbol/source/quote_source_bin.hpp"

namespace tolvar::Instrument {

namespace detail {
inline constexpr std::string_view bin_name = "instrument.T.t";
using Bin_fields::slot;
using form =
    Bin_fields::form<t, bin_name, slot<&t::trading, Identifier::Bin_form<Symbol::Trading>>,
                     slot<&t::reuters, Identifier::Bin_form<Symbol::Reuters>>,
                     slot<&t::qsrc, wirepack::Bin<Symbol::Quote_source::t>>,
                     slot<&t::position, Identifier::Bin_form<Symbol::Position>>,
                     slot<&t::currency, Symbol::Currency::detail::form>,
                     slot<&t::multiplier, wirepack::Bin<double>>,
                     slot<&t::routes, wirepack::Form::list<Identifier::Bin_form<Symbol::Route>>>,
                     slot<&t::kind, Kind::Bin_form>, slot<&t::retrieve_book, wirepack::Bin<bool>>,
                     slot<&t::validated, wirepack::Bin<bool>>>;
}  // namespace detail

using Bin_io = wirepack::Binable::S<t, detail::form>;
namespace T {
using Instrument::Bin_io;
}  // namespace T

}  // namespace tolvar::Instrument

// Generic code that asks for the instrument's form gets this one, not one derived from the
// field reflection.
template <>
struct wirepack::Bin<tolvar::Instrument::t> : tolvar::Instrument::detail::form {};
