#pragma once

// A symbol of the OUCH pricing source: a string identifier of that quote source.

#include "domain/symbol/source/tickable_identifier.hpp"

namespace tolvar::Symbol {
struct Ouch_pricing
    : detail::String_tickable_identifier<Ouch_pricing, Quote_source_type::t::Ouch_pricing> {};
}  // namespace tolvar::Symbol
