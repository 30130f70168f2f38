#pragma once

// Private helpers of the time and calendar modules: the text rendering of an exception, and
// the wrapping of a failure with a context text. They stand in for the exception module's
// `Exn.to_string` and `Exn.Reraised` until it exists, with the same texts.

#include <exception>
#include <string>
#include <utility>

#include "base/sexp/exception.hpp"

namespace plinth::detail {

// The human-readable S-expression text of an exception's rendering.
std::string exn_to_string(const std::exception& e);
std::string exn_to_string(const std::exception_ptr& e);

// A failure wrapped with a context text; rendered (exn.Reraised CONTEXT CAUSE).
class Reraised : public parenlib::Exception {
public:
    Reraised(std::string context, std::exception_ptr cause)
        : context_(std::move(context)), cause_(std::move(cause)) {}
    const std::string& context() const noexcept { return context_; }
    const std::exception_ptr& cause() const noexcept { return cause_; }

private:
    std::string context_;
    std::exception_ptr cause_;
};
// Registers the rendering of `Reraised`.
void register_reraised();

}  // namespace plinth::detail
