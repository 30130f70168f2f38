#include "base/sexp/init.hpp"

#include <mutex>

#include "base/sexp/conv_reader.hpp"
#include "base/sexp/exn_converter.hpp"

namespace parenlib {

void init() {
    static std::once_flag once;
    std::call_once(once, [] {
        Conv::register_standard_exceptions();
        Sexp::register_reader_exceptions();
    });
}

}  // namespace parenlib
