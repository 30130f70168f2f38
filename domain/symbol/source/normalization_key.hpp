#pragma once

// The key under which an instrument quoted by a source is looked up for normalisation: the
// source's type and the symbol text as that source's symbology writes it.

#include <string>
#include <utility>

#include "domain/symbol/source/quote_source_type.hpp"

namespace tolvar::Symbol::Normalization::Key {

using t = std::pair<Quote_source_type::t, std::string>;

inline t create(Quote_source_type::t source, std::string symbol) {
    return {source, std::move(symbol)};
}
// "<source in lower case>:<symbol>"; the symbol is not escaped, so this does not split back.
std::string to_string(const t& key);

}  // namespace tolvar::Symbol::Normalization::Key
