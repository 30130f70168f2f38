/*
 * Turns an exception caught while text is parsed or converted into one Failure that quotes the
 * text and the exception's S-expression in human-readable form.
 */
#include "base/plinth/lib/core/sexpable.hpp"

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Sexpable {

void detail::raise_of_string_failure(std::string_view text, const std::exception_ptr& e) {
    throw parenlib::Failure(
        parenlib::format("of_string failed on %s with %s", text,
                         parenlib::Sexp::to_string_hum(parenlib::Conv::sexp_of_exn(e))));
}

}  // namespace plinth::Sexpable
