/*
 * Splits text at its last '.', so "A.B.C" gives "A.B" and "C"; `extension` keeps the second half,
 * where nullopt means no dot, unlike an empty string.
 */
#include "domain/symbol/identifier/ext.hpp"

#include "base/plinth/lib/text/string.hpp"

namespace tolvar::Symbol::detail::Ext {

std::pair<std::string, std::optional<std::string>> split(std::string_view text) {
    if (auto parts = plinth::String::rsplit2(text, '.')) {
        return {std::move(parts->first), std::move(parts->second)};
    }
    return {std::string(text), std::nullopt};
}

std::optional<std::string> extension(std::string_view text) {
    return split(text).second;
}

}  // namespace tolvar::Symbol::detail::Ext
