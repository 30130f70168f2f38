#pragma once

// The binary forms of normalisation predicates (an index byte, then the payload; a regular
// expression as its text, compiled when read), patterns (the boolean expression's form),
// entries (pattern, then rule) and tables (the count, then the entries).

#include <string>

#include "base/plinth/lib/core/binable.hpp"
#include "base/plinth/lib/utility/blang_bin.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/symbol/kind/kind_flat_bin.hpp"
#include "domain/symbol/normalization/normalization_rule_bin.hpp"
#include "domain/symbol/normalization/normalization_table.hpp"
#include "domain/symbol/source/quote_source_type_bin.hpp"

namespace tolvar::Symbol::Normalization::Table::Regexp {
struct text_form {
    using t = Regexp::t;
    static t of_string(const std::string& s) { return Regexp::of_string(s); }
    static std::string to_string(const t& r) { return Regexp::to_string(r); }
};
}  // namespace tolvar::Symbol::Normalization::Table::Regexp

// A text that does not compile fails the read with the text and the compile error.
template <>
struct wirepack::Bin<tolvar::Symbol::Normalization::Table::Regexp::t>
    : plinth::Binable::Of_stringable<tolvar::Symbol::Normalization::Table::Regexp::text_form> {};

namespace tolvar::Symbol::Normalization::Table {
namespace Regexp {
using Bin_io = wirepack::Binable::S<t>;
}
using Predicate_bin_io = wirepack::Binable::S<predicate>;
using Pattern_bin_io = wirepack::Binable::S<pattern>;
using Entry_bin_io = wirepack::Binable::S<entry>;
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Symbol::Normalization::Table
