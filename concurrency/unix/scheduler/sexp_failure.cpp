/*
 * Raises scheduler errors whose value is already an S-expression, so the converter handed along
 * with it is the identity.
 */
#include "concurrency/unix/scheduler/sexp_failure.hpp"

#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace nimbic::Sexp_failure {

void raise(std::string message, parenlib::Sexp::t value) {
    plinth::Error::failwiths(std::move(message), std::move(value),
                             [](const parenlib::Sexp::t& s) { return s; });
}

void raise_current(std::string message, parenlib::Sexp::t value) {
    // Belongs inside a catch block: elsewhere std::current_exception() is null, and there is no
    // exception to pair with the value.
    raise(std::move(message),
          parenlib::Sexp::list({sexp_of_exn(std::current_exception()), std::move(value)}));
}

parenlib::Sexp::t sexp_of_exn(const std::exception_ptr& e) {
    return parenlib::Conv::sexp_of_exn(e);
}

}  // namespace nimbic::Sexp_failure
