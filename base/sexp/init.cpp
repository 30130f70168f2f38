/*
 * Registers the exception converters through a single call_once, so concurrent callers return only
 * after registration has finished.
 */
#include "base/sexp/init.hpp"

#include <mutex>

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/io/conv_reader.hpp"

namespace parenlib {

void init() {
    static std::once_flag once;
    std::call_once(once, [] {
        Conv::register_standard_exceptions();
        Sexp::register_reader_exceptions();
    });
}

}  // namespace parenlib
