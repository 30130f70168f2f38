#pragma once

// A symbol of the ACTIV market-data feed: a string identifier of that quote source, with an
// exchange extension after its last '.'. Its normalisation key keeps the extension.

#include <optional>
#include <string>
#include <utility>

#include "domain/symbol/identifier/ext.hpp"
#include "domain/symbol/source/tickable_identifier.hpp"

namespace tolvar::Symbol {
struct Activ : detail::String_tickable_identifier<Activ, Quote_source_type::t::Activ> {
    static std::optional<std::string> extension(const t& x) {
        return detail::Ext::extension(x.text());
    }
    static std::pair<std::string, std::optional<std::string>> split(const t& x) {
        return detail::Ext::split(x.text());
    }
};
}  // namespace tolvar::Symbol
