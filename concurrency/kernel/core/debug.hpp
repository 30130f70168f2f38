#pragma once

// Debug lines on standard error: one machine-form S-expression per line, flushed. Callers test
// their tag's switch before building a message.

#include <string_view>

#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/core/config.hpp"

namespace nimbic::Debug {

using namespace Config::Print_debug_messages_for;

// (<time> (pid P) (thread_id N) <message> <value>)
parenlib::Sexp::t line(std::string_view message, const parenlib::Sexp::t& value);
void log_sexp(std::string_view message, const parenlib::Sexp::t& value);
template <typename V, typename F>
void log(std::string_view message, const V& value, F&& sexp_of_value) {
    log_sexp(message, sexp_of_value(value));
}
void log_string(std::string_view message);

}  // namespace nimbic::Debug
