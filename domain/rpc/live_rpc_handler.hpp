#pragma once

// The server side of live RPCs. A handler is built once from a list of implementations and
// never changes; `exec` takes one request apart, finds the implementation by name and version,
// runs it and returns the reply. It owns no transport, thread or connection, and no caller
// identity reaches an implementation: only the context value the caller passes to `exec`.
//
// Every handler also answers the built-in "rpcs" and "rpc-help". They read the handler's
// final table, which holds them: the table is built first, then the built-ins are made with
// a non-owning view of it and added, so nothing owns itself. The handler owns the table; the
// built-ins run only through it, so the view never outlives it.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/rpc/live_rpc.hpp"
#include "domain/rpc/live_rpc_impl.hpp"

namespace tolvar::Live_rpc::Handler {

namespace detail {
template <typename Ctx>
using impl_map = Key::Map::t<impl<Ctx>>;
}  // namespace detail

template <typename Ctx>
class t;

// No implementation has the request's key.
struct Unknown {};
// The reply (the S-expression of a `Response::t`), and `Ok` when the RPC ran or the very
// error whose text the reply carries.
struct Answer {
    parenlib::Sexp::t reply;
    plinth::Or_error::t<plinth::unit> status;
};
using exec_result = std::variant<Unknown, Answer>;

// Files each unversioned RPC under its name, each versioned one under (name, version) and its
// highest version also under its name, then adds the built-ins. Names are taken in increasing
// order and the first failing one is the error: "Can't have multiple unversioned RPCs",
// "combined versioned and unversioned RPCs" (tagged with the name), "Multiple RPCs with same
// version number" (tagged with (name version), the smallest repeated version), then "Attempt
// to define RPC that conflicts with help RPC" (tagged with rpc-help, else rpcs).
template <typename Ctx>
plinth::Or_error::t<t<Ctx>> create(const std::vector<impl<Ctx>>& implementations);
// (name in machine form, help text) of each implementation given to `create`, in order.
template <typename Ctx>
const std::vector<std::pair<std::string, std::string>>& live_help(const t<Ctx>& h);
// A binary request ((%%bin%% name version) payload) reaches (name, version) only; any other
// non-empty list (name argument ...) reaches the name's unversioned key. An exception of an
// output writer (or of a lift's context function) passes to the caller; the handler is
// unchanged by any request.
template <typename Ctx>
exec_result exec(const t<Ctx>& h, const std::type_identity_t<Ctx>& context,
                 const parenlib::Sexp::t& request);

namespace detail {
struct Bin_request {
    Key::T::t key;
    parenlib::Sexp::t payload;
};
struct Sexp_request {
    Key::T::t key;
    std::vector<parenlib::Sexp::t> arguments;
};
using request = std::variant<Bin_request, Sexp_request>;
// The request's shape and, for a binary request, its version.
plinth::Or_error::t<request> parse_request(const parenlib::Sexp::t& request);
// The input's S-expression made of a request's arguments.
plinth::Or_error::t<parenlib::Sexp::t>
input_of_arguments(bool drop_outer_parens, const std::vector<parenlib::Sexp::t>& arguments);
exec_result answer(const plinth::Or_error::t<std::optional<parenlib::Sexp::t>>& r);
// The keys of one name's implementations (given by their versions, in order), each with the
// index of the implementation it leads to.
plinth::Or_error::t<std::vector<std::pair<Key::T::t, std::size_t>>>
group_keys(const parenlib::Sexp::t& name, const std::vector<version>& versions);
plinth::Or_error::error_case conflicts_with_help(const parenlib::Sexp::t& builtin_name);
// The "rpc-help" answer: the page of `help` when found, else "Unknown RPC: <name>".
std::string help_answer(const parenlib::Sexp::t& name, const std::function<std::string()>* help);

template <typename Ctx>
plinth::Or_error::t<plinth::unit> check_pre_defined(const impl<Ctx>& builtin,
                                                    const detail::impl_map<Ctx>& user) {
    if (plinth::Plinth_map::mem(user, Key::of_version(builtin.rpc_name, builtin.rpc_version))) {
        return conflicts_with_help(builtin.rpc_name);
    }
    return plinth::Result::Ok(plinth::unit{});
}

// Adds the built-ins to the user's table, which becomes the table they read.
template <typename Ctx>
plinth::Or_error::t<plinth::unit> add_help(detail::impl_map<Ctx>& user) {
    const detail::impl_map<Ctx>* final_map = &user;
    const impl<Ctx> help =
        Impl::create<Ctx>(rpc_help(), [final_map](const Ctx&, const parenlib::Sexp::t& name) {
            const auto found =
                plinth::Plinth_map::find(*final_map, Key::T::t{Key::T::Unversioned{{name}}});
            return help_answer(name, found ? &found->help : nullptr);
        });
    if (auto r = check_pre_defined(help, user); r.is_error()) {
        return r;
    }
    const impl<Ctx> rpcs =
        Impl::create<Ctx>(Live_rpc::rpcs(), [final_map](const Ctx&, const std::monostate&) {
            std::vector<parenlib::Sexp::t> names;
            for (const Key::T::t& key : plinth::Plinth_map::keys(*final_map)) {
                if (const auto* u = std::get_if<Key::T::Unversioned>(&key)) {
                    names.push_back(u->name.sexp);
                }
            }
            return names;
        });
    if (auto r = check_pre_defined(rpcs, user); r.is_error()) {
        return r;
    }
    user = plinth::Plinth_map::add(user, Key::of_version(rpcs.rpc_name, rpcs.rpc_version), rpcs);
    user = plinth::Plinth_map::add(user, Key::of_version(help.rpc_name, help.rpc_version), help);
    return plinth::Result::Ok(plinth::unit{});
}

template <typename Ctx>
plinth::Or_error::t<std::optional<parenlib::Sexp::t>> base_exec(const t<Ctx>& h, const Ctx& context,
                                                                const parenlib::Sexp::t& request);
}  // namespace detail

template <typename Ctx>
class t {
    // Built by `create` alone.
    t(std::shared_ptr<const detail::impl_map<Ctx>> implementations,
      std::vector<std::pair<std::string, std::string>> live_help)
        : implementations_(std::move(implementations)), live_help_(std::move(live_help)) {}

    friend plinth::Or_error::t<t> Handler::create<>(const std::vector<impl<Ctx>>& implementations);
    friend const std::vector<std::pair<std::string, std::string>>& Handler::live_help<>(const t& h);
    friend plinth::Or_error::t<std::optional<parenlib::Sexp::t>>
    detail::base_exec<>(const t& h, const Ctx& context, const parenlib::Sexp::t& request);

    // Shared by copies of the handler; never changed after `create`.
    std::shared_ptr<const detail::impl_map<Ctx>> implementations_;
    std::vector<std::pair<std::string, std::string>> live_help_;
};

// ---- implementation ----

template <typename Ctx>
plinth::Or_error::t<t<Ctx>> create(const std::vector<impl<Ctx>>& implementations) {
    std::map<parenlib::Sexp::t, std::vector<const impl<Ctx>*>> groups;
    for (const impl<Ctx>& i : implementations) {
        groups[i.rpc_name].push_back(&i);
    }
    auto table = std::make_shared<detail::impl_map<Ctx>>(Key::Map::template empty<impl<Ctx>>());
    for (const auto& [name, group] : groups) {
        std::vector<version> versions;
        versions.reserve(group.size());
        for (const impl<Ctx>* i : group) {
            versions.push_back(i->rpc_version);
        }
        auto keys = detail::group_keys(name, versions);
        if (keys.is_error()) {
            return plinth::Result::Error(keys.error_value());
        }
        for (const auto& [key, index] : keys.ok_value()) {
            *table = plinth::Plinth_map::add(*table, key, *group[index]);
        }
    }
    if (auto added = detail::add_help(*table); added.is_error()) {
        return plinth::Result::Error(added.error_value());
    }
    std::vector<std::pair<std::string, std::string>> help;
    help.reserve(implementations.size());
    for (const impl<Ctx>& i : implementations) {
        help.push_back(i.live_help);
    }
    return plinth::Result::Ok(t<Ctx>(std::move(table), std::move(help)));
}

template <typename Ctx>
const std::vector<std::pair<std::string, std::string>>& live_help(const t<Ctx>& h) {
    return h.live_help_;
}

template <typename Ctx>
plinth::Or_error::t<std::optional<parenlib::Sexp::t>>
detail::base_exec(const t<Ctx>& h, const Ctx& context, const parenlib::Sexp::t& request) {
    using result = plinth::Or_error::t<std::optional<parenlib::Sexp::t>>;
    const auto run = [](const plinth::Or_error::t<parenlib::Sexp::t>& r) -> result {
        if (r.is_error()) {
            return plinth::Result::Error(r.error_value());
        }
        return plinth::Result::Ok(std::optional<parenlib::Sexp::t>(r.ok_value()));
    };
    auto parsed = parse_request(request);
    if (parsed.is_error()) {
        return plinth::Result::Error(parsed.error_value());
    }
    const detail::impl_map<Ctx>& table = *h.implementations_;
    if (const auto* b = std::get_if<Bin_request>(&parsed.ok_value())) {
        const auto found = plinth::Plinth_map::find(table, b->key);
        if (!found) {
            return plinth::Result::Ok(std::optional<parenlib::Sexp::t>());
        }
        return run(found->bin_fn(context, b->payload));
    }
    const auto& s = std::get<Sexp_request>(parsed.ok_value());
    const auto found = plinth::Plinth_map::find(table, s.key);
    if (!found) {
        return plinth::Result::Ok(std::optional<parenlib::Sexp::t>());
    }
    auto input = input_of_arguments(found->drop_outer_parens, s.arguments);
    if (input.is_error()) {
        return plinth::Result::Error(input.error_value());
    }
    return run(found->sexp_fn(context, input.ok_value()));
}

template <typename Ctx>
exec_result exec(const t<Ctx>& h, const std::type_identity_t<Ctx>& context,
                 const parenlib::Sexp::t& request) {
    return detail::answer(detail::base_exec(h, context, request));
}

}  // namespace tolvar::Live_rpc::Handler
