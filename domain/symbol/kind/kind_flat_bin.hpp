#pragma once

// The binary form of flat kinds: the name as a binary string, read back through `of_string`.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/plinth/lib/core/binable.hpp"
#include "domain/symbol/kind/kind_flat.hpp"

namespace tolvar::Symbol::Kind::Flat {
struct text_form {
    using t = Flat::t;
    static t of_string(const std::string& s) { return Flat::of_string(s); }
    static std::string to_string(const t& k) { return Flat::to_string(k); }
};
}  // namespace tolvar::Symbol::Kind::Flat

// The text form's converters without its own checked reader: the checked reader is the one
// every form derives, which moves the position only on success and reports a name it refuses
// as `Read_exc` at the cursor.
template <>
struct wirepack::Bin<tolvar::Symbol::Kind::Flat::t> {
    using text = plinth::Binable::Of_stringable<tolvar::Symbol::Kind::Flat::text_form>;
    using value_type = text::value_type;
    static constexpr std::string_view name = text::name;
    static int64_t size(const value_type& v) { return text::size(v); }
    static sptr write(sptr p, eptr e, const value_type& v) { return text::write(p, e, v); }
    static value_type read(sptr_ptr c, eptr e) { return text::read(c, e); }
    [[noreturn]] static value_type read_after_tag(sptr_ptr c, eptr e, int64_t hash) {
        text::read_after_tag(c, e, hash);
    }
};

namespace tolvar::Symbol::Kind::Flat {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Symbol::Kind::Flat
