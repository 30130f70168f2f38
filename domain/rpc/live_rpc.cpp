/*
 * Spells handler keys and replies as S-expressions, assembles requests and holds the two built-in
 * definitions. The templates in the header lean on the detail functions: sexp_encode_input passes
 * its converted input to request_of_input_sexp, bin_encode_input wraps its payload with
 * bin_request, and both decoders run Response::t_of_sexp and then to_or_error. Names may nest to
 * any depth, so they are written and read with an explicit stack instead of recursion. The
 * built-in definitions are function-local statics, built on first call and shared by reference
 * afterwards.
 */
#include "domain/rpc/live_rpc.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "domain/control/live_query_args.hpp"

namespace tolvar::Live_rpc {

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using Sexp_value = parenlib::Sexp::t;
using Live_query::detail::sexp_conv;

// Stands in as the converter wherever the value is already an S-expression, so error details and
// list elements keep their form.
Sexp_value identity(const Sexp_value& s) {
    return s;
}
// A list of S-expressions as the list itself.
struct sexps_conv {
    static Sexp_value sexp_of(const std::vector<Sexp_value>& v) { return list(v); }
    static std::vector<Sexp_value> of_sexp(const Sexp_value& s) {
        return parenlib::Conv::list_of_sexp(identity, s);
    }
};

// One level of a spelled-out name; its list keeps the elements unread.
struct Name_atom {
    std::string text;
};
// Leaving the elements unread lets t_of_sexp decode one level per step, so deep nesting grows its
// heap stack and not the call stack.
struct Name_list {
    std::vector<Sexp_value> items;
};
using name_level = std::variant<Name_atom, Name_list>;
constexpr auto describe(parenlib::tag<name_level>) {
    using parenlib::arg;
    using parenlib::case_;
    return parenlib::variant<name_level>(
        "live_rpc.Handler.Key.Sexp.t", case_<Name_atom>("Atom", &Name_atom::text),
        case_<Name_list>("List", arg<sexps_conv>(&Name_list::items)));
}

}  // namespace

namespace Handler::Key {

namespace Sexp {

// Walks the name depth first, collecting the spelled children of each open list in its frame. For
// example, (foo (bar)) becomes (List ((Atom foo) (List ((Atom bar))))).
parenlib::Sexp::t sexp_of_t(const t& name) {
    const auto spelled_atom = [](const Sexp_value& a) { return list({atom("Atom"), a}); };
    if (name.sexp.is_atom()) {
        return spelled_atom(name.sexp);
    }
    // Lists whose elements are still being spelled, innermost last.
    struct frame {
        // Points into the caller's name, which stays alive and unchanged throughout the walk, so
        // no subtree is copied to visit it.
        const Sexp_value* node;
        std::size_t next;
        parenlib::Sexp::items_t done;
    };
    std::vector<frame> stack;
    stack.push_back({&name.sexp, 0, {}});
    for (;;) {
        // This reference is into the vector, so it must not be used after a push or pop in the
        // same turn.
        frame& top = stack.back();
        // An empty list meets this test on its first turn and is spelled (List ()).
        if (top.next == top.node->items().size()) {
            Sexp_value spelled = list({atom("List"), list(std::move(top.done))});
            stack.pop_back();
            if (stack.empty()) {
                return spelled;
            }
            // The finished list becomes the next element of its parent, which keeps the elements
            // in their original order.
            stack.back().done.push_back(std::move(spelled));
            continue;
        }
        // The index moves on before any descent, so the parent resumes at the following element
        // once the child list is finished.
        const Sexp_value& child = top.node->items()[top.next++];
        if (child.is_atom()) {
            top.done.push_back(spelled_atom(child));
        } else {
            stack.push_back({&child, 0, {}});
        }
    }
}

// Undoes sexp_of_t with the same kind of walk, checking the constructor at every level through
// derived_of_sexp. For example, (List ((Atom foo) (List ()))) reads as (foo ()).
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    name_level first = parenlib::derived_of_sexp<name_level>(s);
    if (auto* a = std::get_if<Name_atom>(&first)) {
        return {atom(std::move(a->text))};
    }
    struct frame {
        // Owned here and not pointed to, because the decoded level these elements are moved from
        // is gone by the next turn.
        std::vector<Sexp_value> pending;
        std::size_t next;
        parenlib::Sexp::items_t done;
    };
    std::vector<frame> stack;
    stack.push_back({std::move(std::get<Name_list>(first).items), 0, {}});
    for (;;) {
        frame& top = stack.back();
        if (top.next == top.pending.size()) {
            Sexp_value read = list(std::move(top.done));
            stack.pop_back();
            if (stack.empty()) {
                return {std::move(read)};
            }
            stack.back().done.push_back(std::move(read));
            continue;
        }
        // The level is a local value, so pushing a frame below may move the vector's storage
        // without touching it.
        name_level level = parenlib::derived_of_sexp<name_level>(top.pending[top.next++]);
        if (auto* a = std::get_if<Name_atom>(&level)) {
            top.done.push_back(atom(std::move(a->text)));
        } else {
            stack.push_back({std::move(std::get<Name_list>(level).items), 0, {}});
        }
    }
}

}  // namespace Sexp

namespace T {

namespace {
constexpr auto key_description() {
    using parenlib::case_;
    return parenlib::variant<t>(
        "live_rpc.Handler.Key.T.t",
        case_<Versioned>("Versioned", &Versioned::name, &Versioned::version),
        case_<Unversioned>("Unversioned", &Unversioned::name));
}
}  // namespace

// Narrows the three-way result to the -1, 0 or 1 that an int comparison function returns.
int compare(const t& a, const t& b) {
    const auto c = a <=> b;
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}
parenlib::Sexp::t sexp_of_t(const t& key) {
    return key_description().sexp_of(key);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return key_description().of_sexp(s);
}

}  // namespace T

// Name foo with Num 3 gives Versioned foo 3, the key parse_request builds for a binary request;
// without a number it gives the Unversioned key that S-expression requests look up.
T::t of_version(const parenlib::Sexp::t& rpc_name, const version& v) {
    if (const Num* num = std::get_if<Num>(&v)) {
        return T::Versioned{{rpc_name}, num->n};
    }
    return T::Unversioned{{rpc_name}};
}

}  // namespace Handler::Key

namespace Response {

namespace {
constexpr auto response_description() {
    using parenlib::arg;
    using parenlib::case_;
    return parenlib::variant<t>("live_rpc.Response.t",
                                case_<Ok>("Ok", arg<sexp_conv>(&Ok::payload)),
                                case_<Error>("Error", &Error::message));
}
}  // namespace

parenlib::Sexp::t sexp_of_t(const t& r) {
    return response_description().sexp_of(r);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return response_description().of_sexp(s);
}
plinth::Or_error::t<parenlib::Sexp::t> to_or_error(const t& r) {
    if (const Ok* ok = std::get_if<Ok>(&r)) {
        return plinth::Result::Ok(ok->payload);
    }
    // With Ok ruled out, Error is the one alternative left, so this get finds it.
    return plinth::Or_error::error_string(std::get<Error>(r).message);
}

}  // namespace Response

namespace detail {

void raise_found_list(const parenlib::Sexp::t& s) {
    parenlib::Conv::of_sexp_error("found list; expected atom", s);
}
// of_bin_sexp ends its catch block with this call and has no value to return, so it must leave by
// throwing.
void raise_undecodable(const std::exception_ptr& e, const parenlib::Sexp::t& s) {
    parenlib::Conv::of_sexp_error_exn(e, s);
}
// Thrown inside the try block of of_bin_sexp, so there it reaches the caller wrapped by
// raise_undecodable together with the atom.
void raise_bytes_left_over() {
    // What the library's whole-string binary reader raises for the same fault.
    throw parenlib::Assert_failure("binable0", 40, 2);
}

// For the name foo and the input (1 2), the request is (foo 1 2) when the outer parentheses are
// dropped and (foo (1 2)) when they are kept. Dropping them from an empty list leaves just (foo).
plinth::Or_error::t<parenlib::Sexp::t> request_of_input_sexp(const parenlib::Sexp::t& rpc_name,
                                                             bool drop_outer_parens,
                                                             const parenlib::Sexp::t& input) {
    if (!drop_outer_parens) {
        return plinth::Result::Ok(list({rpc_name, input}));
    }
    // An atom has no elements to splice in after the name, so it is refused before items are read.
    if (input.is_atom()) {
        return plinth::Or_error::error(
            "Bad RPC spec: drop_outer_parens specified, but sexp representation is an Atom", input,
            identity);
    }
    parenlib::Sexp::items_t items;
    items.reserve(input.items().size() + 1);
    items.push_back(rpc_name);
    items.insert(items.end(), input.items().begin(), input.items().end());
    return plinth::Result::Ok(list(std::move(items)));
}

plinth::Or_error::error_case unversioned_bin_encode(const parenlib::Sexp::t& rpc_name) {
    return plinth::Or_error::error("bin_encode not supported on unversioned RPCs", rpc_name,
                                   identity);
}

// The shape must stay in step with is_bin_request in the handler: two items, the first a list of
// three that starts with the marker atom.
parenlib::Sexp::t bin_request(const parenlib::Sexp::t& rpc_name, int64_t version,
                              const parenlib::Sexp::t& payload) {
    return list({list({atom("%%bin%%"), rpc_name, parenlib::Conv::sexp_of_int(version)}), payload});
}

// Calling both accessors builds the statics now, so later calls just return them.
void init() {
    rpcs();
    rpc_help();
}

}  // namespace detail

// The unit is written as (), and with the outer parentheses dropped the whole request is (rpcs).
// The example pairs that input with a list of two names.
const rpcs_t& rpcs() {
    static const rpcs_t definition = create<std::monostate, std::vector<parenlib::Sexp::t>>(
        atom("rpcs"), Unversioned{}, true,
        sexp_and_bin<std::monostate>(
            [](const Sexp_value& s) { return parenlib::of_sexp<std::monostate>(s); },
            [](const std::monostate&) { return parenlib::Conv::sexp_of_unit(); }),
        sexp_and_bin<std::vector<Sexp_value>>(sexps_conv::of_sexp, sexps_conv::sexp_of),
        "Returns a list of supported RPCs",
        {{std::monostate{}, {atom("help"), atom("restart-arb")}}});
    return definition;
}

// The outer parentheses are kept because the argument is itself a name and may be a list:
// (rpc-help (foo bar)) asks about the one name (foo bar), not about two arguments.
const rpc_help_t& rpc_help() {
    static const rpc_help_t definition = create<parenlib::Sexp::t, std::string>(
        atom("rpc-help"), Unversioned{}, false, sexp_and_bin<Sexp_value>(identity, identity),
        sexp_and_bin<std::string>(parenlib::Conv::string_of_sexp,
                                  [](const std::string& s) { return atom(s); }),
        "Returns a help page describing a particular RPC", {});
    return definition;
}

}  // namespace tolvar::Live_rpc
