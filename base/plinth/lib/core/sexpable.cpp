#include "base/plinth/lib/core/sexpable.hpp"

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::Sexpable {

void detail::raise_of_string_failure(std::string_view text, const std::exception_ptr& e) {
    throw parenlib::Failure(
        parenlib::format("of_string failed on %s with %s", text, parenlib::Conv::exn_to_string(e)));
}

}  // namespace plinth::Sexpable
