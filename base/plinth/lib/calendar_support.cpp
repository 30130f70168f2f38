/*
 * Renders exceptions as human-readable S-expression text and registers how a wrapped failure is
 * shown.
 */
#include "base/plinth/lib/calendar_support.hpp"

#include "base/sexp/exn_converter.hpp"
#include "base/sexp/printer.hpp"

namespace plinth::detail {

std::string exn_to_string(const std::exception& e) {
    return parenlib::Sexp::to_string_hum(parenlib::Conv::sexp_of_exn(e));
}

std::string exn_to_string(const std::exception_ptr& e) {
    return parenlib::Sexp::to_string_hum(parenlib::Conv::sexp_of_exn(e));
}

void register_reraised() {
    // The cause goes back through the converter, so wrappers nest: context A around context B
    // around failure F gives (exn.Reraised A (exn.Reraised B F)).
    parenlib::Conv::Exn_converter::add_auto<Reraised>([](const Reraised& e) {
        return parenlib::Sexp::list({parenlib::Sexp::atom("exn.Reraised"),
                                     parenlib::Sexp::atom(e.context()),
                                     parenlib::Conv::sexp_of_exn(e.cause())});
    });
}

}  // namespace plinth::detail
