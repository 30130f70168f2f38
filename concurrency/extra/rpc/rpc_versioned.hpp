/*
 * Keeps, for one RPC name, a table from version number to a type-erased function, so that versions
 * with different wire types can be picked by number at run time. Register builds the wire RPC,
 * wraps it with the conversions to and from the model types and stores the wrapper. dispatch_multi
 * looks a wrapper up and calls it, while implement_multi turns each stored wrapper into an
 * implementation. Both read the table as it is at that moment, so versions must be registered
 * first.
 */
#pragma once

// One logical RPC offered and called in several wire versions. A model names the RPC and its
// model types; each registered version is a plain or pipe RPC of that name with its own types
// and conversions to and from the model's. On the caller's side the caller converts
// (`Caller_side`); on the callee's side one model implementation serves every version
// (`Callee_side`). The menu RPC tells a peer which names and versions a program implements.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/core/error.hpp"
#include "concurrency/extra/rpc/rpc_plain.hpp"
#include "concurrency/extra/rpc/rpc_streaming.hpp"
#include "concurrency/kernel/pipes/pipe_map.hpp"

namespace nimbic::Versioned_rpc {

namespace Conversion_kind {
// The kind becomes the first atom of the error payload through kind_name in the .cpp file, so a
// new enumerator needs a case there.
enum class t { Query, Response, Error, State, Update };
}

// (Kind (Rpc name) (Version n) exn): "type conversion failure".
plinth::Error::t failed_conversion(Conversion_kind::t kind, const std::string& name,
                                   int64_t version, const std::exception_ptr& exn);
// ((Rpc name) (Version n)): "multiple rpc registrations".
plinth::Error::t multiple_registrations(const std::string& name, int64_t version);
// (name n): "unknown rpc version".
plinth::Error::t unknown_version(const std::string& name, int64_t version);

namespace detail {

// Returns f(x) as Ok and turns whatever it throws into an error value. An empty std::function is
// covered too, since calling one throws std::bad_function_call. A query_of_model that throws for
// version 2 of "get" gives the payload (Query (Rpc get) (Version 2) exn).
template <typename F, typename X>
auto convert(Conversion_kind::t kind, const std::string& name, int64_t version, F&& f, const X& x)
    -> plinth::Or_error::t<std::invoke_result_t<F&, const X&>> {
    try {
        return plinth::Result::Ok(f(x));
    } catch (...) {
        return plinth::Result::Error(
            failed_conversion(kind, name, version, std::current_exception()));
    }
}

template <typename V>
using registry = plinth::Plinth_hashtbl::t<int64_t, V>;

template <typename V>
registry<V> make_registry() {
    return plinth::Plinth_hashtbl::Poly::create<int64_t, V>({.size = 1});
}

// Stores the entry, refusing a second one for the version.
template <typename V>
void add(registry<V>& r, const std::string& name, int64_t version, V entry) {
    // Checked before the store, so the first registration stays in place when a second one raises.
    if (plinth::Plinth_hashtbl::mem(r, version)) {
        plinth::Error::raise(multiple_registrations(name, version));
    }
    plinth::Plinth_hashtbl::set(r, version, std::move(entry));
}

template <typename V>
std::set<int64_t> versions(const registry<V>& r) {
    std::vector<int64_t> keys = plinth::Plinth_hashtbl::keys(r);
    // The set gives callers ascending order, whatever order the table yields its keys in.
    return {keys.begin(), keys.end()};
}

// The registered version's dispatch, or "unknown rpc version" at once.
template <typename R, typename Entry, typename MQ>
Deferred::t<R> dispatch_version(const registry<Entry>& r, const std::string& name, int64_t version,
                                const nimbic::Rpc::Connection::t& c, const MQ& q) {
    const Entry* e = plinth::Plinth_hashtbl::find_ptr(r, version);
    if (e == nullptr) {
        // Nothing is sent. The error comes back in a deferred like other dispatch failures, so
        // callers need only one path for both.
        return Deferred::return_(R(plinth::Result::Error(unknown_version(name, version))));
    }
    return (*e)(c, q);
}

}  // namespace detail

namespace Caller_side::Rpc {

// A dispatch converts the model query to the wire type, sends it, and converts the wire response
// back. A failure at any of these steps ends the chain as an error in the returned deferred, so
// conversion failures are not thrown at the caller.
template <typename MQ, typename MR>
class Make {
public:
    explicit Make(std::string name) : name_(std::move(name)) {}

    template <typename Q, typename R>
    struct version_description {
        int64_t version = 0;
        std::function<Q(const MQ&)> query_of_model;
        std::function<MR(const R&)> model_of_response;
        wirepack::Type_class::t<Q> bin_query;
        wirepack::Type_class::t<R> bin_response;
    };

    template <typename Q, typename R>
    nimbic::Rpc::Rpc::t<Q, R> Register(const version_description<Q, R>& d) {
        // Qualified from nimbic because a bare Rpc would name the enclosing namespace
        // Caller_side::Rpc here.
        auto rpc = nimbic::Rpc::Rpc::create(name_, d.version, d.bin_query, d.bin_response);
        std::string name = name_;
        // The wrapper captures the RPC, the description and the name by value, because it outlives
        // this call and the reference d.
        detail::add<entry>(
            registry_, name_, d.version,
            [rpc, d, name](const nimbic::Rpc::Connection::t& c, const MQ& mq) {
                using K = Conversion_kind::t;
                auto q = detail::convert(K::Query, name, d.version, d.query_of_model, mq);
                // A query that cannot be converted is answered at once and is not sent.
                if (q.is_error()) {
                    return Deferred::return_(
                        plinth::Or_error::t<MR>(plinth::Result::Error(q.error_value())));
                }
                return Deferred::map(
                    nimbic::Rpc::Rpc::dispatch(rpc, c, q.ok_value()),
                    [d, name](const plinth::Or_error::t<R>& r) -> plinth::Or_error::t<MR> {
                        if (r.is_error()) {
                            return plinth::Result::Error(r.error_value());
                        }
                        return detail::convert(K::Response, name, d.version, d.model_of_response,
                                               r.ok_value());
                    });
            });
        return rpc;
    }

    Deferred::t<plinth::Or_error::t<MR>>
    dispatch_multi(int64_t version, const nimbic::Rpc::Connection::t& c, const MQ& q) const {
        return detail::dispatch_version<plinth::Or_error::t<MR>>(registry_, name_, version, c, q);
    }

    std::set<int64_t> versions() const { return detail::versions(registry_); }

private:
    using entry = std::function<Deferred::t<plinth::Or_error::t<MR>>(
        const nimbic::Rpc::Connection::t&, const MQ&)>;
    std::string name_;
    // entry mentions only model types, so wrappers for versions with different Q and R fit in one
    // table.
    detail::registry<entry> registry_ = detail::make_registry<entry>();
};

}  // namespace Caller_side::Rpc

namespace Caller_side::Pipe_rpc {

// One streamed response converted, or the failure of its conversion (pipes need a default
// value, which the result alone lacks).
template <typename MR>
struct response {
    std::shared_ptr<const plinth::Or_error::t<MR>> converted;
    // Requires converted to be set: a default-constructed response holds a null pointer and must
    // not be asked for its result.
    const plinth::Or_error::t<MR>& result() const { return *converted; }
};

// The result has two layers. The outer error covers an unknown version, a failed dispatch and a
// failed conversion of the query or of the error; the inner one is the RPC's own error, converted
// to ME. A response that fails to convert is in neither, as it travels in the stream as an
// element.
template <typename MQ, typename MR, typename ME>
class Make {
public:
    explicit Make(std::string name) : name_(std::move(name)) {}

    using Id = nimbic::Rpc::Pipe_rpc::Id::t;
    using value = plinth::Result::t<std::pair<Pipe::Reader::t<response<MR>>, Id>, ME>;
    using result = plinth::Or_error::t<value>;

    template <typename Q, typename R, typename E>
    struct version_description {
        int64_t version = 0;
        std::function<Q(const MQ&)> query_of_model;
        std::function<MR(const R&)> model_of_response;
        std::function<ME(const E&)> model_of_error;
        wirepack::Type_class::t<Q> bin_query;
        wirepack::Type_class::t<R> bin_response;
        wirepack::Type_class::t<E> bin_error;
    };

    template <typename Q, typename R, typename E>
    nimbic::Rpc::Pipe_rpc::t<Q, R, E> Register(const version_description<Q, R, E>& d) {
        auto rpc = nimbic::Rpc::Pipe_rpc::create(name_, d.version, d.bin_query, d.bin_response,
                                                 d.bin_error);
        std::string name = name_;
        detail::add<entry>(
            registry_, name_, d.version,
            [rpc, d, name](const nimbic::Rpc::Connection::t& c,
                           const MQ& mq) -> Deferred::t<result> {
                using K = Conversion_kind::t;
                using V = value;
                auto q = detail::convert(K::Query, name, d.version, d.query_of_model, mq);
                if (q.is_error()) {
                    return Deferred::return_(result(plinth::Result::Error(q.error_value())));
                }
                return Deferred::map(
                    nimbic::Rpc::Pipe_rpc::dispatch(rpc, c, q.ok_value()),
                    [d, name](const nimbic::Rpc::Pipe_rpc::dispatch_result<R, E>& r) -> result {
                        if (r.is_error()) {
                            return plinth::Result::Error(r.error_value());
                        }
                        if (r.ok_value().is_error()) {
                            auto e = detail::convert(K::Error, name, d.version, d.model_of_error,
                                                     r.ok_value().error_value());
                            // With no ME to return, a failed conversion of the error itself moves
                            // to the outer layer.
                            if (e.is_error()) {
                                return plinth::Result::Error(e.error_value());
                            }
                            return plinth::Result::Ok(V(plinth::Result::Error(e.ok_value())));
                        }
                        const auto& [reader, id] = r.ok_value().ok_value();
                        // Elements are converted one by one, so a failure takes the place of its
                        // own element only: for responses 1, 2, 3 and a conversion that throws on
                        // 2, the reader gets Ok, Error, Ok.
                        Pipe::Reader::t<response<MR>> mapped =
                            Pipe::map(reader, [d, name](const R& x) {
                                return response<MR>{
                                    std::make_shared<const plinth::Or_error::t<MR>>(detail::convert(
                                        K::Response, name, d.version, d.model_of_response, x))};
                            });
                        return plinth::Result::Ok(V(plinth::Result::Ok(std::pair(mapped, id))));
                    });
            });
        return rpc;
    }

    Deferred::t<result> dispatch_multi(int64_t version, const nimbic::Rpc::Connection::t& c,
                                       const MQ& q) const {
        return detail::dispatch_version<result>(registry_, name_, version, c, q);
    }

    std::set<int64_t> versions() const { return detail::versions(registry_); }

private:
    using entry = std::function<Deferred::t<result>(const nimbic::Rpc::Connection::t&, const MQ&)>;
    std::string name_;
    detail::registry<entry> registry_ = detail::make_registry<entry>();
};

}  // namespace Caller_side::Pipe_rpc

namespace Callee_side {

// A query's bytes are decoded as Q, converted to MQ and given to the model function, whose MR is
// converted to R and encoded. Register does not need the model function; implement_multi supplies
// it later, so one registry can back several sets of implementations.
template <typename MQ, typename MR>
class Make {
public:
    explicit Make(std::string name) : name_(std::move(name)) {}

    // The conversions run opposite to the caller's: wire to model for the query, model to wire for
    // the response.
    template <typename Q, typename R>
    struct version_description {
        int64_t version = 0;
        std::function<MQ(const Q&)> model_of_query;
        std::function<R(const MR&)> response_of_model;
        wirepack::Type_class::t<Q> bin_query;
        wirepack::Type_class::t<R> bin_response;
    };

    template <typename Q, typename R>
    nimbic::Rpc::Rpc::t<Q, R> Register(const version_description<Q, R>& d) {
        auto rpc = nimbic::Rpc::Rpc::create(name_, d.version, d.bin_query, d.bin_response);
        std::string name = name_;
        // The version's answer to one query, given the model implementation (of the
        // connection state already applied) and the version logger.
        entry e = [rpc, d, name](const Bigstring& data, const model& f,
                                 const std::function<void(int64_t)>& log)
            -> nimbic::Rpc::Rpc_result::t<Deferred::t<Bigstring>> {
            using K = Conversion_kind::t;
            auto q =
                nimbic::Rpc::of_bigstring(rpc.bin_query, data, nimbic::Rpc::Location::server_query);
            // Bytes that do not decode are returned as an error before the version is logged or
            // the model function is called.
            if (q.is_error()) {
                return plinth::Result::Error(q.error_value());
            }
            // Logged after decoding but before conversion, so a query whose conversion fails still
            // marks its version as used.
            log(d.version);
            auto mq = detail::convert(K::Query, name, d.version, d.model_of_query, q.ok_value());
            if (mq.is_error()) {
                // A failed conversion leaves as an exception, unlike a failed decode, and f is not
                // called.
                plinth::Error::raise(mq.error_value());
            }
            return plinth::Result::Ok(Deferred::map(f(mq.ok_value()), [rpc, d, name](const MR& r) {
                auto v = detail::convert(K::Response, name, d.version, d.response_of_model, r);
                if (v.is_error()) {
                    // Raised because the deferred carries plain bytes and has no place for an
                    // error value.
                    plinth::Error::raise(v.error_value());
                }
                return nimbic::Rpc::to_bigstring(rpc.bin_response, v.ok_value());
            }));
        };
        // The tag is stored beside the wrapper because implement_multi works from the registry
        // alone.
        detail::add<versioned>(registry_, name_, d.version, versioned{rpc.tag, std::move(e)});
        return rpc;
    }

    // One implementation per registered version; `on_first_use_of_version` runs at most once
    // per version among them.
    template <typename S>
    std::vector<nimbic::Rpc::Implementation::t<S>> implement_multi(
        std::function<Deferred::t<MR>(const S&, const MQ&)> f,
        std::function<void(const std::string&, int64_t)> on_first_use_of_version = nullptr) const {
        std::function<void(int64_t)> log = [](int64_t) {};
        if (on_first_use_of_version) {
            // Held by pointer because log is copied into each implementation, and all those copies
            // must consult the same set. Another call to implement_multi starts a fresh one.
            auto used = std::make_shared<std::set<int64_t>>();
            log = [used, g = on_first_use_of_version, name = name_](int64_t v) {
                // insert().second is true only for a version not seen before: queries of versions
                // 1, 2, 1 run the callback for the first two and skip it for the third. The
                // version is marked before g runs, so it stays marked even if g throws.
                if (used->insert(v).second) {
                    g(name, v);
                }
            };
        }
        std::vector<nimbic::Rpc::Implementation::t<S>> out;
        // The output follows the table's iteration order, so do not rely on it being sorted by
        // version.
        plinth::Plinth_hashtbl::iter(registry_, [&](int64_t version, const versioned& v) {
            out.push_back({v.tag, version,
                           nimbic::Rpc::Implementation::Plain<S>{
                               [e = v.answer, f, log](const S& s, const Bigstring& data) {
                                   // Fixes the connection state, leaving a function of the query
                                   // alone. f and s are copied into it, so it does not depend on
                                   // the reference s staying valid.
                                   return e(
                                       data, [f, s](const MQ& q) { return f(s, q); }, log);
                               }}});
        });
        return out;
    }

    std::set<int64_t> versions() const { return detail::versions(registry_); }

private:
    using Bigstring = nimbic::Rpc::Bigstring;
    using model = std::function<Deferred::t<MR>(const MQ&)>;
    using entry = std::function<nimbic::Rpc::Rpc_result::t<Deferred::t<Bigstring>>(
        const Bigstring&, const model&, const std::function<void(int64_t)>&)>;
    struct versioned {
        nimbic::Rpc::Protocol::Rpc_tag::t tag;
        entry answer;
    };
    std::string name_;
    detail::registry<versioned> registry_ = detail::make_registry<versioned>();
};

}  // namespace Callee_side

namespace Menu {

// The (name, version) pairs a peer implements.
using menu_list = std::vector<std::pair<std::string, int64_t>>;
// By name, in name order.
using t = std::map<std::string, std::set<int64_t>>;

// "__Versioned_rpc.Menu", version 1.
const nimbic::Rpc::Rpc::t<plinth::unit, menu_list>& rpc();
const Callee_side::Make<plinth::unit, menu_list>& callee();
// Call this before add(): it registers the menu's version, which callee() does not do by itself.
void init();

// The implementations, then the menu's, which answers their (name, version) pairs.
template <typename S>
std::vector<nimbic::Rpc::Implementation::t<S>>
add(std::vector<nimbic::Rpc::Implementation::t<S>> implementations) {
    // Collected before the menu's own implementation is appended, so that one is not listed.
    // Implementations (get,1) and (get,2) give those two pairs in the same order.
    menu_list menu;
    for (const auto& i : implementations) {
        auto d = nimbic::Rpc::Implementation::description(i);
        menu.emplace_back(d.name, d.version);
    }
    // The list is captured by value, so the answer stays as it was when add() ran. If the menu's
    // version is not yet registered, the callee's table is empty and so is own.
    std::vector<nimbic::Rpc::Implementation::t<S>> own = callee().template implement_multi<S>(
        [menu](const S&, const plinth::unit&) { return Deferred::return_(menu); });
    implementations.insert(implementations.end(), own.begin(), own.end());
    return implementations;
}

Deferred::t<plinth::Or_error::t<t>> request(const nimbic::Rpc::Connection::t& c);
menu_list supported_rpcs(const t& menu);
// Comparing this with a caller's versions() shows what both sides share: {1,2,3} against {2,3,4}
// leaves 2 and 3. An unlisted name gives an empty set, not an error.
std::set<int64_t> supported_versions(const t& menu, const std::string& name);

}  // namespace Menu

}  // namespace nimbic::Versioned_rpc
