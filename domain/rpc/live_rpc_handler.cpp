/*
 * Carries out the steps of a handler that do not depend on the input and output types.
 * parse_request splits a request into a key and its arguments or payload, input_of_arguments
 * rebuilds the input's S-expression, and answer turns the outcome into a reply. S-expression
 * requests carry no version and binary ones must, so group_keys files the highest version under
 * the unversioned key as well as its own. help_answer produces the text of a help page.
 */
#include "domain/rpc/live_rpc_handler.hpp"

#include <algorithm>

#include "base/plinth/lib/core/exn.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"

namespace tolvar::Live_rpc::Handler::detail {

namespace {

parenlib::Sexp::t identity(const parenlib::Sexp::t& s) {
    return s;
}

// Expects a list; parse_request turns atoms away first. ((%%bin%% foo 3) x) is binary, while ((foo
// bar) x) is an ordinary call to a name that is itself a list.
bool is_bin_request(const parenlib::Sexp::t& request) {
    const auto& items = request.items();
    if (items.size() != 2 || !items[0].is_list()) {
        return false;
    }
    const auto& head = items[0].items();
    return head.size() == 3 && head[0].is_atom() && head[0].text() == "%%bin%%";
}

}  // namespace

plinth::Or_error::t<request> parse_request(const parenlib::Sexp::t& request) {
    // The first item is read below as the name or the binary head, so an empty list has to stop
    // here.
    if (request.is_atom() || request.items().empty()) {
        return plinth::Or_error::error("Malformed rpc", request, identity);
    }
    const auto& items = request.items();
    // For example, (foo 1 2) gives the Unversioned key foo with the arguments 1 and 2.
    if (!is_bin_request(request)) {
        return plinth::Result::Ok(detail::request(
            Sexp_request{Key::T::Unversioned{{items[0]}}, {items.begin() + 1, items.end()}}));
    }
    const auto& head = items[0].items();
    int64_t version = 0;
    // The version comes from the request, so a conversion failure becomes an error showing the
    // offending item instead of escaping as an exception.
    try {
        version = parenlib::Conv::int_of_sexp(head[2]);
    } catch (const std::exception&) {
        return plinth::Or_error::error("failed to parse version as int", head[2], identity);
    }
    return plinth::Result::Ok(
        detail::request(Bin_request{Key::T::Versioned{{head[1]}, version}, items[1]}));
}

// Reverses request_of_input_sexp: the arguments 1 and 2 become the input (1 2) when parentheses
// were dropped, and otherwise a single argument is the input as it stands.
plinth::Or_error::t<parenlib::Sexp::t>
input_of_arguments(bool drop_outer_parens, const std::vector<parenlib::Sexp::t>& arguments) {
    if (drop_outer_parens) {
        return plinth::Result::Ok(parenlib::Sexp::list(arguments));
    }
    if (arguments.size() != 1) {
        // Copied out so that the thunk captures a plain count and holds no reference to the
        // arguments.
        const std::size_t n = arguments.size();
        return plinth::Result::Error(plinth::Error::of_thunk([n] {
            return "malformed RPC request (" + std::to_string(n) +
                   " arguments, but drop_outer_parens is false)";
        }));
    }
    return plinth::Result::Ok(arguments.front());
}

// An error is used twice, rendered as text for the reply and kept as a value beside it. Success
// without a value means Unknown, which carries no reply.
exec_result answer(const plinth::Or_error::t<std::optional<parenlib::Sexp::t>>& r) {
    if (r.is_error()) {
        const Response::t reply = Response::Error{plinth::Error::to_string_hum(r.error_value())};
        return Answer{Response::sexp_of_t(reply), plinth::Result::Error(r.error_value())};
    }
    if (!r.ok_value()) {
        return Unknown{};
    }
    const Response::t reply = Response::Ok{*r.ok_value()};
    return Answer{Response::sexp_of_t(reply), plinth::Result::Ok(plinth::unit{})};
}

// Pairs each key with an index into versions, which must not be empty because index 0 is handed
// out when nothing is numbered. Versions 3, 1, 2 give keys 3, 1 and 2 at indexes 0, 1 and 2, plus
// the Unversioned key at index 0.
plinth::Or_error::t<std::vector<std::pair<Key::T::t, std::size_t>>>
group_keys(const parenlib::Sexp::t& name, const std::vector<version>& versions) {
    std::vector<std::pair<int64_t, std::size_t>> numbered;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        if (const Num* num = std::get_if<Num>(&versions[i])) {
            numbered.emplace_back(num->n, i);
        }
    }
    const std::size_t unversioned = versions.size() - numbered.size();
    if (numbered.empty()) {
        if (unversioned > 1) {
            return plinth::Or_error::error("Can't have multiple unversioned RPCs", name, identity);
        }
        return plinth::Result::Ok(
            std::vector<std::pair<Key::T::t, std::size_t>>{{Key::T::Unversioned{{name}}, 0}});
    }
    // The unversioned key goes to the highest number below, so a separate unversioned definition
    // would compete for it.
    if (unversioned > 0) {
        return plinth::Or_error::error("combined versioned and unversioned RPCs", name, identity);
    }
    // Sorting a copy puts equal numbers side by side for the duplicate check and the highest last,
    // while numbered keeps the given order for the keys.
    std::vector<std::pair<int64_t, std::size_t>> sorted = numbered;
    std::sort(sorted.begin(), sorted.end());
    const auto repeated =
        std::adjacent_find(sorted.begin(), sorted.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; });
    if (repeated != sorted.end()) {
        return plinth::Or_error::error(
            "Multiple RPCs with same version number",
            parenlib::Sexp::list({name, parenlib::Conv::sexp_of_int64(repeated->first)}), identity);
    }
    std::vector<std::pair<Key::T::t, std::size_t>> keys;
    keys.reserve(numbered.size() + 1);
    for (const auto& [n, index] : numbered) {
        keys.emplace_back(Key::T::Versioned{{name}, n}, index);
    }
    keys.emplace_back(Key::T::Unversioned{{name}}, sorted.back().second);
    return plinth::Result::Ok(std::move(keys));
}

plinth::Or_error::error_case conflicts_with_help(const parenlib::Sexp::t& builtin_name) {
    return plinth::Or_error::error("Attempt to define RPC that conflicts with help RPC",
                                   builtin_name, identity);
}

// A null help pointer yields the unknown-name text; otherwise the page is rendered only now, by
// calling the function.
std::string help_answer(const parenlib::Sexp::t& name, const std::function<std::string()>* help) {
    if (help == nullptr) {
        return "Unknown RPC: " + parenlib::Sexp::to_string_mach(name);
    }
    try {
        return (*help)();
    } catch (...) {
        // A page that cannot be rendered is itself the answer.
        return "Error while building help: " + plinth::Exn::to_string(std::current_exception());
    }
}

}  // namespace tolvar::Live_rpc::Handler::detail
