#pragma once

// A Reuters instrument code: a string identifier whose text may end in an exchange
// extension after its last '.'.

#include <optional>
#include <string>
#include <utility>

#include "domain/market/identifier.hpp"
#include "domain/symbol/identifier/ext.hpp"

namespace tolvar::Symbol {
struct Reuters : Identifier::Make<Reuters> {
    static std::optional<std::string> extension(const t& x) {
        return detail::Ext::extension(x.text());
    }
    static std::pair<std::string, std::optional<std::string>> split(const t& x) {
        return detail::Ext::split(x.text());
    }
};
}  // namespace tolvar::Symbol
