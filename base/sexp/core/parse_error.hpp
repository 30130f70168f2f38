#pragma once

// The exception of every syntax error of the S-expression parsers: the sub-parser that
// rejected the input, the message, and the parser's position moved to the offending byte.

#include <string>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/parse_pos.hpp"

namespace parenlib::Sexp {

// Which parser failed: the plain one or the annotating one.
enum class Parser_kind { Sexp, Annot };

struct parser_state {
    Parser_kind tag;
    Parse_pos::t position;
};

class Parse_error : public Exception {
public:
    Parse_error(std::string location, std::string err_msg, parser_state state)
        : location_(std::move(location)), err_msg_(std::move(err_msg)), state_(state) {}
    const std::string& location() const noexcept { return location_; }
    const std::string& err_msg() const noexcept { return err_msg_; }
    const parser_state& state() const noexcept { return state_; }

private:
    std::string location_;
    std::string err_msg_;
    parser_state state_;
};

}  // namespace parenlib::Sexp
