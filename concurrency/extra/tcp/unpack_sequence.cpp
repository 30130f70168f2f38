/*
 * Builds the errors and tagged s-expressions behind the header's `to_error` and `sexp_of_t`; none
 * of it depends on the types of the values.
 */
#include "concurrency/extra/tcp/unpack_sequence.hpp"

namespace nimbic::Unpack_sequence::Outcome::detail {

plinth::Error::t input_closed() {
    return plinth::Error::of_string("input closed");
}

plinth::Error::t input_closed_in_the_middle_of_data() {
    return plinth::Error::of_string("input closed in the middle of data");
}

plinth::Error::t output_closed() {
    return plinth::Error::of_string("output closed");
}

plinth::Error::t unpack_error(const plinth::Error::t& e) {
    return plinth::Error::create(
        "unpack error", e, [](const plinth::Error::t& x) { return plinth::Error::sexp_of_t(x); });
}

parenlib::Sexp::t tagged(const char* name, std::vector<parenlib::Sexp::t> args) {
    // The name goes in front of the arguments, so `Unpack_error` with `boom` prints as
    // `(Unpack_error boom)`.
    args.insert(args.begin(), parenlib::Sexp::atom(name));
    return parenlib::Sexp::list(std::move(args));
}

}  // namespace nimbic::Unpack_sequence::Outcome::detail
