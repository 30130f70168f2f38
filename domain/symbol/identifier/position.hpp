#pragma once

// The symbol under which positions are held: a string identifier with an exchange extension
// after its last '.'.

#include <optional>
#include <string>

#include "domain/market/identifier.hpp"
#include "domain/symbol/identifier/ext.hpp"

namespace tolvar::Symbol {
struct Position : Identifier::Make<Position> {
    static std::optional<std::string> extension(const t& x) {
        return detail::Ext::extension(x.text());
    }
};
}  // namespace tolvar::Symbol
