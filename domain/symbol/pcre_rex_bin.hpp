#pragma once

// The binary form of serialisable regular expressions: the pattern text as a binary string,
// compiled again when read (a text that does not compile raises Regex::Error as it is).

#include <string>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/utils.hpp"
#include "domain/symbol/pcre_rex.hpp"

namespace tolvar::Pcre_rex {
struct binable_form {
    using t = Pcre_rex::t;
    using Repr = wirepack::Bin<std::string>;
    static const std::string& to_binable(const t& x) { return pattern(x); }
    static t of_binable(const std::string& s) { return create(s); }
};
}  // namespace tolvar::Pcre_rex

template <>
struct wirepack::Bin<tolvar::Pcre_rex::t>
    : wirepack::Utils::Make_binable<tolvar::Pcre_rex::binable_form> {};

namespace tolvar::Pcre_rex {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Pcre_rex
