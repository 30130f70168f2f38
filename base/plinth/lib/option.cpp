/*
 * Supports options in two ways: raising the error for a missing value and reading the optional
 * payload of an s-expression. The error keeps whatever message, error and source position the
 * caller supplied. The reader only locates the payload and leaves its conversion to the caller.
 */
#include "base/plinth/lib/option.hpp"

#include "base/sexp/of_sexp_error.hpp"

namespace plinth::Option {

void detail::raise_none(value_exn_options o) {
    if (!o.here.has_value()) {
        if (o.error.has_value()) {
            Error::raise(o.message.has_value() ? Info::tag(*o.error, *o.message) : *o.error);
        }
        Error::raise(Info::of_string(o.message.value_or("Option.value_exn None")));
    }
    if (!o.error.has_value()) {
        Error::raise(Info::create(o.message.value_or("Option.value_exn"), *o.here,
                                  Source_code_position::sexp_of_t));
    }
    Error::raise(Info::create(
        o.message.value_or(""), std::make_pair(*o.error, *o.here),
        [](const std::pair<Error::t, Source_code_position::t>& ep) {
            return parenlib::Sexp::list(
                {Info::sexp_of_t(ep.first), Source_code_position::sexp_of_t(ep.second)});
        }));
}

// Null means none; otherwise the pointer leads into `s`, which must outlive it.
const parenlib::Sexp::t* detail::payload_of_sexp(const parenlib::Sexp::t& s) {
    auto fail = [&s](const char* message) {
        throw parenlib::Conv::Of_sexp_error(std::make_exception_ptr(parenlib::Failure(message)),
                                            s);
    };
    if (s.is_atom()) {
        if (s.text() == "None" || s.text() == "none") {
            return nullptr;
        }
        fail("option_of_sexp: only none can be atom");
    }
    const auto& items = s.items();
    if (items.empty()) {
        return nullptr;
    }
    // `(x)` and `(Some x)` both yield `x`, while `(a b)` is refused.
    if (items.size() == 1) {
        return &items[0];
    }
    if (items.size() == 2 && items[0].is_atom() &&
        (items[0].text() == "Some" || items[0].text() == "some")) {
        return &items[1];
    }
    fail("option_of_sexp: list must represent optional value");
    // Never reached, since `fail` always throws.
    return nullptr;
}

}  // namespace plinth::Option
