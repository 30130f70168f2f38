#pragma once

// The binary form of read results: the 4-byte tag of Ok or Eof, then for Ok the value in the
// form `A` (a wirepack form, such as wirepack::Bin<int64_t>).

#include <cstdint>
#include <string_view>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/common.hpp"
#include "base/wirepack/lib/encoding.hpp"
#include "concurrency/unix/io/reader.hpp"

namespace nimbic::Reader::Read_result {

template <typename A>
struct bin_form {
    using value = typename A::value_type;
    using value_type = t<value>;
    static constexpr std::string_view name = "reader.Read_result.Z.t";
    static constexpr int64_t ok_tag = wirepack::Encoding::hash_variant("Ok");
    static constexpr int64_t eof_tag = wirepack::Encoding::hash_variant("Eof");

    static int64_t size(const value_type& v) {
        const auto* ok = std::get_if<Ok<value>>(&v);
        return 4 + (ok != nullptr ? A::size(ok->value) : 0);
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& v) {
        const auto* ok = std::get_if<Ok<value>>(&v);
        p = wirepack::Encoding::write_variant_tag(p, e, ok != nullptr ? ok_tag : eof_tag);
        return ok != nullptr ? A::write(p, e, ok->value) : p;
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
        const int64_t hash = wirepack::Encoding::read_variant_int(*c, e);
        try {
            return read_after_tag(c, e, hash);
        } catch (const wirepack::Common::No_variant_match&) {
            wirepack::Unsafe_read_c::raise_variant(name);
        }
    }
    static value_type read_after_tag(wirepack::sptr_ptr c, wirepack::eptr e, int64_t hash) {
        if (hash == ok_tag) {
            return Ok<value>{A::read(c, e)};
        }
        if (hash == eof_tag) {
            return Eof{};
        }
        throw wirepack::Common::No_variant_match();
    }
};

// The nine converters of results whose values take the form `El`.
template <typename El>
using Bin_io = wirepack::Binable::S<t<typename El::value_type>, bin_form<El>>;

}  // namespace nimbic::Reader::Read_result
