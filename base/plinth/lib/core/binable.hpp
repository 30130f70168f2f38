#pragma once

// Values to and from the bytes of their binary form, in byte buffers or strings, and binary
// forms through a type's text form. A binable module is a class with the nine converters
// (`wirepack::Binable::S<T>` or a module's `Bin_io`), passed as the template argument.

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>

#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/wirepack/lib/bridged.hpp"
#include "base/wirepack/lib/std.hpp"
#include "base/wirepack/lib/utils.hpp"

// `Binable0` holds the buffer conversions and `Of_stringable`; `Binable` hands them on and adds
// the conversions to and from strings.
namespace plinth::Binable0 {

// A new buffer of `length` bytes, contents not initialised; `Invalid_argument`
// "Bigarray.create: negative dimension" for a negative length.
inline wirepack::Common::buf create_bigstring(int64_t length) {
    if (length < 0) {
        throw parenlib::Invalid_argument("Bigarray.create: negative dimension");
    }
    return wirepack::Common::buf::allocate(length);
}

struct to_bigstring_options {
    bool with_size_prefix = false;
};
// A new buffer of exactly the value's binary form, preceded by its size as 8 little-endian
// bytes when asked.
template <typename M, typename T>
wirepack::Common::buf to_bigstring(const T& v, to_bigstring_options o = {}) {
    const int64_t n = M::bin_size_t(v);
    const int64_t start = o.with_size_prefix ? 8 : 0;
    wirepack::Common::buf b(start + n);
    if (o.with_size_prefix) {
        wirepack::Write_ml::bin_write_int_64bit(b, 0, n);
    }
    if (M::bin_write_t(b, start, v) != b.length()) {
        throw parenlib::Assert_failure("binable0", 64, 2);
    }
    return b;
}
// The value whose binary form is the whole buffer; an assertion failure for bytes left over.
template <typename M>
auto of_bigstring(const wirepack::Common::buf& b) {
    wirepack::Common::pos p = 0;
    auto v = M::bin_read_t(b, p);
    if (p != b.length()) {
        throw parenlib::Assert_failure("binable0", 40, 2);
    }
    return v;
}
// The form of D::t (D gives `t`, `of_string`, `to_string`) as the binary string of its text.
// Each instance has its own `Of_binable`, raised when `of_string` rejects the text read.
template <typename D>
struct Of_stringable {
    class Of_binable
        : public parenlib::Exn_magic::exn<Of_binable, std::string, std::exception_ptr> {
    public:
        using parenlib::Exn_magic::exn<Of_binable, std::string, std::exception_ptr>::exn;
    };
    using value_type = typename D::t;
    static constexpr std::string_view name = wirepack::Form::names::string;
    static int64_t size(const value_type& v) {
        return wirepack::Bin<std::string>::size(D::to_string(v));
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& v) {
        return wirepack::Bin<std::string>::write(p, e, D::to_string(v));
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
        return of_text(wirepack::Bin<std::string>::read(c, e));
    }
    // The string's own safe reader, then the conversion, whose failure is not wrapped.
    static value_type safe_read(const wirepack::Common::buf& b, wirepack::Common::pos_ref p) {
        return of_text(wirepack::Read_ml::bin_read_string(b, p));
    }
    [[noreturn]] static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }

private:
    static value_type of_text(std::string text) {
        register_once();
        try {
            return D::of_string(text);
        } catch (...) {
            throw Of_binable(std::move(text), std::current_exception());
        }
    }
    static void register_once() {
        static std::once_flag once;
        std::call_once(once, [] {
            parenlib::Exn_magic::register2<Of_binable>(
                "binable0.Of_stringable.Of_binable",
                [](const std::string& text) { return parenlib::Sexp::atom(text); },
                [](const std::exception_ptr& x) { return parenlib::Conv::sexp_of_exn(x); });
        });
    }
};

}  // namespace plinth::Binable0

namespace plinth::Binable {

using Binable0::create_bigstring;
using Binable0::of_bigstring;
using Binable0::Of_stringable;
using Binable0::to_bigstring;
using Binable0::to_bigstring_options;

template <typename M, typename T>
std::string to_string(const T& v) {
    const wirepack::Common::buf b = to_bigstring<M>(v);
    return parenlib::Bigstring::sub_string(b, 0, b.length());
}
template <typename M>
auto of_string(std::string_view s) {
    return of_bigstring<M>(parenlib::Bigstring::of_string(s));
}

}  // namespace plinth::Binable

// The binary serialisation library's modules under the base library's name for it.
namespace plinth::Plinth_wirepack {
namespace Nat0 = wirepack::Nat0;
namespace Common = wirepack::Common;
namespace Unsafe_common = wirepack::Unsafe_common;
namespace Unsafe_write_c = wirepack::Unsafe_write_c;
namespace Unsafe_read_c = wirepack::Unsafe_read_c;
namespace Size = wirepack::Size;
namespace Read_ml = wirepack::Read_ml;
namespace Write_ml = wirepack::Write_ml;
namespace Type_class = wirepack::Type_class;
namespace Map_to_safe = wirepack::Map_to_safe;
namespace Binable = wirepack::Binable;
namespace Write_c = wirepack::Write_c;
namespace Read_c = wirepack::Read_c;
namespace Std = wirepack::Std;
namespace Utils = wirepack::Utils;

// The value's binary form written with the writer record, as a string.
template <typename T>
std::string to_string(const wirepack::Type_class::writer<T>& w, const T& v) {
    wirepack::Common::buf b(w.size(v));
    if (w.write(b, 0, v) != b.length()) {
        throw parenlib::Assert_failure("plinth_wirepack", __LINE__, 0);
    }
    return parenlib::Bigstring::sub_string(b, 0, b.length());
}
}  // namespace plinth::Plinth_wirepack
