#pragma once

// Values to and from the bytes of their binary form, in byte buffers or strings. A binable
// module is a class with the nine converters (`wirepack::Binable::S<T>` or a module's
// `Bin_io`), passed as the template argument.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/sexp/exception.hpp"
#include "base/wirepack/lib/type_class.hpp"

namespace plinth::Binable {

// A new buffer of exactly the value's binary form.
template <typename M, typename T>
wirepack::Common::buf to_bigstring(const T& v) {
    wirepack::Common::buf b(M::bin_size_t(v));
    if (M::bin_write_t(b, 0, v) != b.length()) {
        throw parenlib::Assert_failure(__FILE_NAME__, __LINE__, 0);
    }
    return b;
}
// The value whose binary form is the whole buffer; an assertion failure for bytes left over.
template <typename M>
auto of_bigstring(const wirepack::Common::buf& b) {
    wirepack::Common::pos p = 0;
    auto v = M::bin_read_t(b, p);
    if (p != b.length()) {
        throw parenlib::Assert_failure(__FILE_NAME__, __LINE__, 0);
    }
    return v;
}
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

namespace plinth::Plinth_wirepack {
// The value's binary form written with the writer record, as a string.
template <typename T>
std::string to_string(const wirepack::Type_class::writer<T>& w, const T& v) {
    wirepack::Common::buf b(w.size(v));
    if (w.write(b, 0, v) != b.length()) {
        throw parenlib::Assert_failure(__FILE_NAME__, __LINE__, 0);
    }
    return parenlib::Bigstring::sub_string(b, 0, b.length());
}
}  // namespace plinth::Plinth_wirepack
