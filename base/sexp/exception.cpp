#include "base/sexp/exception.hpp"

#include "base/sexp/exn_converter.hpp"
#include "base/sexp/printer.hpp"

namespace parenlib {

const char* Exception::what() const noexcept {
    std::call_once(what_once_, [this] {
        try {
            what_ = Sexp::to_string_mach(Conv::sexp_of_exn(*this));
        } catch (...) {
            // what() may not throw: a failing renderer leaves the generic name.
            what_ = typeid(*this).name();
        }
    });
    return what_.c_str();
}

}  // namespace parenlib
