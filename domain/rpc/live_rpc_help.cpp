/*
 * Builds the text of RPC help from S-expressions that the header's templates have already
 * converted from typed examples. `example_text` rebuilds a request in the shape `exec` takes and
 * puts the output under it, and `help_page` joins such texts beneath a heading.
 */
#include "domain/rpc/live_rpc_help.hpp"

#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/printer.hpp"

namespace tolvar::Live_rpc {

std::vector<parenlib::Sexp::t> drop_outer_parens(const parenlib::Sexp::t& s) {
    // An atom has no elements to spread, so a marker atom takes the argument's place and the page
    // still renders.
    if (s.is_atom()) {
        return {parenlib::Sexp::atom("<BUG: MALFORMED RPC>")};
    }
    return {s.items().begin(), s.items().end()};
}

namespace detail {

std::string example_text(const parenlib::Sexp::t& rpc_name, bool drop_outer_parens,
                         const parenlib::Sexp::t& input, const parenlib::Sexp::t& output) {
    parenlib::Sexp::items_t request{rpc_name};
    // For an RPC named f with input (1 2), dropping gives the request (f 1 2), and keeping gives
    // (f (1 2)).
    if (drop_outer_parens) {
        for (parenlib::Sexp::t& argument : Live_rpc::drop_outer_parens(input)) {
            request.push_back(std::move(argument));
        }
    } else {
        request.push_back(input);
    }
    return "Input:\n\n" + parenlib::Sexp::to_string_hum(parenlib::Sexp::list(std::move(request))) +
           "\n\nOutput:\n\n" + parenlib::Sexp::to_string_hum(output) + "\n\n";
}

std::string help_page(const parenlib::Sexp::t& rpc_name, const std::string& help,
                      const std::vector<std::string>& examples) {
    std::string page = parenlib::Sexp::to_string_mach(rpc_name) + " : " + help + "\n\nExamples:\n";
    for (std::size_t i = 0; i < examples.size(); ++i) {
        if (i > 0) {
            page += "==============================\n\n";
        }
        page += examples[i];
    }
    // Each example ends in a blank line, which stripping removes from the end of the page.
    return plinth::String::strip(page);
}

}  // namespace detail

}  // namespace tolvar::Live_rpc
