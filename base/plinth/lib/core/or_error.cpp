/*
 * The non-template builders wrap an `Info` value in `Result::Error`, giving an error case without
 * a value type.
 */
#include "base/plinth/lib/core/or_error.hpp"

namespace plinth::Or_error {

error_case of_exn(const std::exception_ptr& e, Info::of_exn_options options) {
    return Result::Error(Info::of_exn(e, std::move(options)));
}

error_case error_string(std::string text) {
    return Result::Error(Info::of_string(std::move(text)));
}

error_case unimplemented(std::string name) {
    return error("unimplemented", std::move(name),
                 [](const std::string& n) { return parenlib::Sexp::atom(n); });
}

// Goes through `combine_errors` so that every error is kept: `Ok`, `Error` a, `Error` b gives the
// list of a and b.
t<unit> combine_errors_unit(const std::vector<t<unit>>& rs) {
    return Result::ignore(combine_errors(rs));
}

}  // namespace plinth::Or_error
