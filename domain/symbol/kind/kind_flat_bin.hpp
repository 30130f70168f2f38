#pragma once

// The binary form of flat kinds: the name as a binary string, read back through `of_string`.

#include <string>

#include "base/plinth/lib/core/binable.hpp"
#include "domain/symbol/kind/kind_flat.hpp"

namespace tolvar::Symbol::Kind::Flat {
struct text_form {
    using t = Flat::t;
    static t of_string(const std::string& s) { return Flat::of_string(s); }
    static std::string to_string(const t& k) { return Flat::to_string(k); }
};
}  // namespace tolvar::Symbol::Kind::Flat

template <>
struct wirepack::Bin<tolvar::Symbol::Kind::Flat::t>
    : plinth::Binable::Of_stringable<tolvar::Symbol::Kind::Flat::text_form> {};

namespace tolvar::Symbol::Kind::Flat {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Symbol::Kind::Flat
