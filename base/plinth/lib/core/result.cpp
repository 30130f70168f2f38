/*
 * Checks the outer shape of an S-expression read as a result and picks its case. The payload is
 * left to the caller's converters. The checks go from the outside in, so the first mismatch
 * decides the message, and each error carries the whole input.
 */
#include "base/plinth/lib/core/result.hpp"

#include "base/sexp/core/conv.hpp"

namespace plinth::Result::detail {

namespace {

constexpr const char* location = "result.Stable.V1.t";

using parenlib::Conv::of_sexp_error;

// 0 for the Ok tags, 1 for the Error tags, -1 for any other text.
int tag_index(const std::string& tag) {
    if (tag == "Ok" || tag == "ok") {
        return 0;
    }
    if (tag == "Error" || tag == "error") {
        return 1;
    }
    return -1;
}

}  // namespace

int sum_tag_of_sexp(const parenlib::Sexp::t& s) {
    const std::string prefix = std::string(location) + "_of_sexp: ";
    if (s.is_atom()) {
        // A bare `Ok` is told it needs a structure, a bare `foo` that its tag is unknown.
        of_sexp_error(prefix + (tag_index(s.text()) >= 0 ? "sum tag must be a structured value"
                                                         : "unexpected sum tag"),
                      s);
    }
    const auto& items = s.items();
    if (items.empty()) {
        of_sexp_error(prefix + "the empty list is an invalid sum", s);
    }
    if (items[0].is_list()) {
        of_sexp_error(prefix + "a nested list is an invalid sum", s);
    }
    const std::string& tag = items[0].text();
    int index = tag_index(tag);
    if (index < 0) {
        of_sexp_error(prefix + "unexpected sum tag", s);
    }
    // Tested after the tag, so (foo) reports the tag, while (Ok) with 1 item and (Ok 1 2) with 3
    // report the count.
    if (items.size() != 2) {
        // The known tags need no escaping inside the double quotes.
        of_sexp_error(prefix + "sum tag \"" + tag + "\" has incorrect number of arguments", s);
    }
    return index;
}

void raise_failure(const std::string& message) {
    throw parenlib::Failure(message);
}

}  // namespace plinth::Result::detail
