#pragma once

// Matchers for results: `IsOkAndHolds(m)` for any `Result::t`, `IsErrorWithText(text)` for an
// `Or_error::t` whose error's text form is `text`.

#include <gmock/gmock.h>

#include "base/plinth/lib/core/or_error.hpp"

namespace plinth::testing_matchers {

MATCHER_P(IsOkAndHolds, matcher,
          "is Ok holding a value that " + ::testing::PrintToString(matcher)) {
    if (!arg.is_ok()) {
        *result_listener << "which is an Error";
        return false;
    }
    return ::testing::ExplainMatchResult(matcher, arg.ok_value(), result_listener);
}

MATCHER_P(IsErrorWithText, text, std::string("is an Error whose text is ") + text) {
    if (!arg.is_error()) {
        *result_listener << "which is Ok";
        return false;
    }
    std::string actual = Info::to_string_hum(arg.error_value());
    *result_listener << "whose text is \"" << actual << "\"";
    return actual == text;
}

}  // namespace plinth::testing_matchers
