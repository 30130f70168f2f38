/*
 * Renders a normalisation key as text, so that a `Mama` key for `AB` gives "mama:AB".
 */
#include "domain/symbol/source/normalization_key.hpp"

#include "base/plinth/lib/text/string.hpp"

namespace tolvar::Symbol::Normalization::Key {

std::string to_string(const t& key) {
    return plinth::String::lowercase(Quote_source_type::to_string(key.first)) + ":" + key.second;
}

}  // namespace tolvar::Symbol::Normalization::Key
