/*
 * Picks the shape of the raised error by which options are set, the position being tested first.
 * Every path ends in `Error::raise`, since the function is declared `[[noreturn]]`.
 */
#include "base/plinth/lib/core/option.hpp"

namespace plinth::Option {

void detail::raise_none(value_exn_options o) {
    if (!o.here.has_value()) {
        if (o.error.has_value()) {
            // A message becomes a tag on the given error; without one the error is raised as it
            // stands.
            Error::raise(o.message.has_value() ? Info::tag(*o.error, *o.message) : *o.error);
        }
        Error::raise(Info::of_string(o.message.value_or("Option.value_exn None")));
    }
    if (!o.error.has_value()) {
        Error::raise(Info::create(o.message.value_or("Option.value_exn"), *o.here,
                                  Source_code_position::sexp_of_t));
    }
    // Error and position are both present here, so the pair is rendered as the list (error
    // position).
    Error::raise(Info::create(o.message.value_or(""), std::make_pair(*o.error, *o.here),
                              [](const std::pair<Error::t, Source_code_position::t>& ep) {
                                  return parenlib::Sexp::list(
                                      {Info::sexp_of_t(ep.first),
                                       Source_code_position::sexp_of_t(ep.second)});
                              }));
}

}  // namespace plinth::Option
