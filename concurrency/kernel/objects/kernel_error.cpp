/*
 * Packs an exception and a caller's form into one error value, with a converter that renders them
 * as a two-element list, the exception first.
 */
#include "concurrency/kernel/objects/kernel_error.hpp"

#include <utility>

#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace nimbic::Kernel_error {

void failwiths_exn_and(std::string message, std::exception_ptr e, parenlib::Sexp::t s) {
    plinth::Error::failwiths(
        std::move(message), std::make_pair(std::move(e), std::move(s)),
        [](const std::pair<std::exception_ptr, parenlib::Sexp::t>& p) {
            return parenlib::Sexp::list({parenlib::Conv::sexp_of_exn(p.first), p.second});
        });
}

}  // namespace nimbic::Kernel_error
