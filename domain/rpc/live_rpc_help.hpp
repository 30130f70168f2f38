#pragma once

// The help page of an RPC definition: its name, its help text and each example as the request
// a client would send and the output it would get back. Rendered anew on every call.

#include <string>
#include <utility>
#include <vector>

#include "base/sexp/core/sexp.hpp"
#include "domain/rpc/live_rpc.hpp"

namespace tolvar::Live_rpc {

// "<name in machine form> : <help>\n\nExamples:\n" followed by the examples' texts separated
// by "==============================\n\n", stripped of white space at both ends. The example
// converters' exceptions pass to the caller.
template <typename I, typename O>
std::string help_string(const t<I, O>& rpc);
// "Input:\n\n<request in human form>\n\nOutput:\n\n<output in human form>\n\n".
template <typename I, typename O>
std::string example_to_string(const t<I, O>& rpc, const std::pair<I, O>& example);
// The elements of a list; for an atom, the one atom "<BUG: MALFORMED RPC>".
std::vector<parenlib::Sexp::t> drop_outer_parens(const parenlib::Sexp::t& s);

namespace detail {
std::string example_text(const parenlib::Sexp::t& rpc_name, bool drop_outer_parens,
                         const parenlib::Sexp::t& input, const parenlib::Sexp::t& output);
std::string help_page(const parenlib::Sexp::t& rpc_name, const std::string& help,
                      const std::vector<std::string>& examples);
}  // namespace detail

// ---- implementation ----

template <typename I, typename O>
std::string example_to_string(const t<I, O>& rpc, const std::pair<I, O>& example) {
    return detail::example_text(rpc.rpc_name, rpc.drop_outer_parens,
                                to_sexp(rpc.input, example.first),
                                to_sexp(rpc.output, example.second));
}

template <typename I, typename O>
std::string help_string(const t<I, O>& rpc) {
    std::vector<std::string> examples;
    examples.reserve(rpc.examples.size());
    for (const std::pair<I, O>& example : rpc.examples) {
        examples.push_back(example_to_string(rpc, example));
    }
    return detail::help_page(rpc.rpc_name, rpc.help, examples);
}

}  // namespace tolvar::Live_rpc
