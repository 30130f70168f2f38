#pragma once

// Matchers for results (`Result::t`, and so `Or_error::t`): `IsOk()`, `IsOkAndHolds(m)`,
// `IsError()`, and `IsErrorWithText(text)` for an error whose text form is `text`. A result that
// is an Error where Ok was expected shows its error.

#include <exception>
#include <string>
#include <type_traits>

#include <gmock/gmock.h>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/or_error.hpp"

namespace plinth::testing_matchers {

namespace detail {
// The error's text form: the human form of an `Error::t`, the rendering of an exception, the
// string itself, else what the test framework prints for it.
template <typename E>
std::string error_text(const E& e) {
    if constexpr (std::is_same_v<E, Error::t>) {
        return Info::to_string_hum(e);
    } else if constexpr (std::is_same_v<E, std::exception_ptr>) {
        return Exn::to_string(e);
    } else if constexpr (std::is_convertible_v<const E&, std::string>) {
        return std::string(e);
    } else {
        return ::testing::PrintToString(e);
    }
}
}  // namespace detail

MATCHER(IsOk, "is Ok") {
    if (!arg.is_ok()) {
        *result_listener << "which is an Error: " << detail::error_text(arg.error_value());
        return false;
    }
    return true;
}

MATCHER_P(IsOkAndHolds, matcher,
          "is Ok holding a value that " + ::testing::PrintToString(matcher)) {
    if (!arg.is_ok()) {
        *result_listener << "which is an Error: " << detail::error_text(arg.error_value());
        return false;
    }
    return ::testing::ExplainMatchResult(matcher, arg.ok_value(), result_listener);
}

MATCHER(IsError, "is an Error") {
    if (!arg.is_error()) {
        *result_listener << "which is Ok";
        return false;
    }
    return true;
}

MATCHER_P(IsErrorWithText, text, std::string("is an Error whose text is ") + text) {
    if (!arg.is_error()) {
        *result_listener << "which is Ok";
        return false;
    }
    std::string actual = detail::error_text(arg.error_value());
    *result_listener << "whose text is \"" << actual << "\"";
    return actual == text;
}

}  // namespace plinth::testing_matchers
