#pragma once

// The single failure of every converter from S-expressions: the exception that explains the
// problem and the very node of the input at which conversion failed (not a copy).

#include <exception>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Conv {

class Of_sexp_error : public Exception {
public:
    Of_sexp_error(std::exception_ptr inner, Sexp::t sexp)
        : inner_(std::move(inner)), sexp_(std::move(sexp)) {}
    const std::exception_ptr& inner() const noexcept { return inner_.get(); }
    const Sexp::t& sexp() const noexcept { return sexp_; }

private:
    held_exception inner_;
    Sexp::t sexp_;
};

}  // namespace parenlib::Conv
