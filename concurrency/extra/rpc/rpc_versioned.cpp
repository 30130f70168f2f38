/*
 * Builds the error values used by versioned dispatch and registration, and holds the menu RPC by
 * which a peer learns which names and versions another implements. The menu is itself a versioned
 * RPC with one version, registered by Menu::rpc() into a static callee object created on first
 * use. init() forces that registration, which must come before Menu::add() in the header reads the
 * registry. On the asking side, request() groups the peer's flat list by name for the two lookup
 * functions after it.
 */
#include "concurrency/extra/rpc/rpc_versioned.hpp"

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace nimbic::Versioned_rpc {

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

parenlib::Sexp::t tagged(const char* tag, parenlib::Sexp::t v) {
    return list({atom(tag), std::move(v)});
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added. The empty string is reached only by a value outside the enumeration.
const char* kind_name(Conversion_kind::t k) {
    switch (k) {
    case Conversion_kind::t::Query:
        return "Query";
    case Conversion_kind::t::Response:
        return "Response";
    case Conversion_kind::t::Error:
        return "Error";
    case Conversion_kind::t::State:
        return "State";
    case Conversion_kind::t::Update:
        return "Update";
    }
    return "";
}

// The payloads below are already sexps, so the converter given to Error::create returns them
// unchanged.
parenlib::Sexp::t identity(const parenlib::Sexp::t& s) {
    return s;
}

Callee_side::Make<plinth::unit, Menu::menu_list>& menu_callee() {
    static Callee_side::Make<plinth::unit, Menu::menu_list> menu("__Versioned_rpc.Menu");
    return menu;
}

}  // namespace

plinth::Error::t failed_conversion(Conversion_kind::t kind, const std::string& name,
                                   int64_t version, const std::exception_ptr& exn) {
    return plinth::Error::create("type conversion failure",
                                 list({atom(kind_name(kind)), tagged("Rpc", atom(name)),
                                       tagged("Version", parenlib::Conv::sexp_of_int64(version)),
                                       parenlib::Conv::sexp_of_exn(exn)}),
                                 identity);
}

plinth::Error::t multiple_registrations(const std::string& name, int64_t version) {
    return plinth::Error::create("multiple rpc registrations",
                                 list({tagged("Rpc", atom(name)),
                                       tagged("Version", parenlib::Conv::sexp_of_int64(version))}),
                                 identity);
}

plinth::Error::t unknown_version(const std::string& name, int64_t version) {
    return plinth::Error::create("unknown rpc version",
                                 list({atom(name), parenlib::Conv::sexp_of_int64(version)}),
                                 identity);
}

namespace Menu {

const nimbic::Rpc::Rpc::t<plinth::unit, menu_list>& rpc() {
    // The static runs Register once however often rpc() is called; registering version 1 again
    // would raise multiple_registrations.
    static const auto menu = [] {
        auto& c = menu_callee();
        auto identity_query = [](const plinth::unit& u) { return u; };
        auto identity_response = [](const menu_list& m) { return m; };
        return c.Register<plinth::unit, menu_list>({1, identity_query, identity_response,
                                                    wirepack::Type_class::bin_unit,
                                                    wirepack::Type_class::of_bin<menu_list>()});
    }();
    return menu;
}

const Callee_side::Make<plinth::unit, menu_list>& callee() {
    // Returns the object as it stands, without registering version 1; rpc() does that.
    return menu_callee();
}

void init() {
    (void)rpc();
}

Deferred::t<plinth::Or_error::t<t>> request(const nimbic::Rpc::Connection::t& c) {
    return Deferred::map(nimbic::Rpc::Rpc::dispatch(rpc(), c, plinth::unit{}),
                         [](const plinth::Or_error::t<menu_list>& r) -> plinth::Or_error::t<t> {
                             if (r.is_error()) {
                                 return plinth::Result::Error(r.error_value());
                             }
                             t menu;
                             for (const auto& [name, version] : r.ok_value()) {
                                 // operator[] creates the empty set at a name's first pair, and
                                 // the set absorbs duplicates: (a,1), (a,2), (a,1), (b,1) becomes
                                 // a: {1,2}, b: {1}.
                                 menu[name].insert(version);
                             }
                             return plinth::Result::Ok(menu);
                         });
}

// Undoes the grouping of request(): pairs come out by name, then by ascending version, and a name
// with an empty set yields none.
menu_list supported_rpcs(const t& menu) {
    menu_list out;
    for (const auto& [name, versions] : menu) {
        for (int64_t v : versions) {
            out.emplace_back(name, v);
        }
    }
    return out;
}

std::set<int64_t> supported_versions(const t& menu, const std::string& name) {
    auto it = menu.find(name);
    return it == menu.end() ? std::set<int64_t>{} : it->second;
}

}  // namespace Menu

}  // namespace nimbic::Versioned_rpc
