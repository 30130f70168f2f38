#pragma once

// The exchange extension of an identifier's text: what follows its last '.'. A text ending in
// '.' has an empty extension; the root before the dot is plain text, not an identifier.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tolvar::Symbol::detail::Ext {

// (root, extension); the whole text and no extension when it holds no '.'.
std::pair<std::string, std::optional<std::string>> split(std::string_view text);
std::optional<std::string> extension(std::string_view text);

}  // namespace tolvar::Symbol::detail::Ext
