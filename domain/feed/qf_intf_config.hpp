#pragma once

// The per-vendor quote-feed configurations: Activ (with its subscription throttle), Reuters,
// OUCH pricing, MAMA (one record for both middlewares), DART and Exegy. They are schema only:
// no defaults, no range checks, no validation of their own (the feed set's rules are the only
// checks). Optional fields are left out of the S-expression when absent and written bare
// when present; the binary form is the fields in order, an optional one as an option.
// Passwords have their own type: the file and binary forms keep the text, everything else
// shows "<redacted>", and a conversion error raised while reading a configuration carries
// its S-expression with every password replaced by that atom.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/converters.hpp"
#include "domain/instrument/which_instruments.hpp"
#include "domain/market/field_conv.hpp"

namespace tolvar::Qf_intf::Config {

namespace Password {

inline constexpr std::string_view redacted = "<redacted>";

class t {
public:
    t() = default;
    explicit t(std::string text) : text_(std::move(text)) {}
    // The text, for the one who logs in with it.
    const std::string& reveal() const noexcept { return text_; }
    bool operator==(const t&) const = default;

private:
    std::string text_;
};

// "<redacted>".
std::string to_string(const t& p);
void pp(std::ostream& out, const t& p);
// The file form: an atom holding the text, read by the string reader.
PARENLIB_SEXP_CONVERTERS(t);
// By the text, byte by byte.
int compare(const t& a, const t& b);

namespace detail {
// The nodes of an input that hold passwords.
using nodes = std::vector<parenlib::Sexp::t>;
// The values of the pairs of `record` named `field` (all of them, duplicates and malformed
// pairs included), or `f` applied to each.
void values(const parenlib::Sexp::t& record, std::string_view field, nodes& out);
void each_value(const parenlib::Sexp::t& record, std::string_view field,
                const std::function<void(const parenlib::Sexp::t&)>& f);
// `read()`, with the S-expression of a conversion error it raises rebuilt so that every node
// that `mark` finds in `input` becomes "<redacted>".
template <typename F, typename Mark>
auto reading(const parenlib::Sexp::t& input, Mark mark, F read) -> decltype(read());
parenlib::Sexp::t redact(const parenlib::Sexp::t& s, const nodes& passwords);
// Test seam: how many times `redact` has asked, on this thread, whether a node is a password.
int64_t password_tests();
void init();
}  // namespace detail

}  // namespace Password

// The converters and order of a record that holds passwords: the derived ones, but the reader
// redacts from its errors every node that `MARK` finds in its input.
#define TOLVAR_QF_INTF_CONVERTERS_WITH_PASSWORDS(T, MARK)                                          \
    parenlib::Sexp::t sexp_of_t(const T& x) {                                                      \
        return parenlib::derived_sexp_of(x);                                                       \
    }                                                                                              \
    T t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<T>) {                                    \
        return tolvar::Qf_intf::Config::Password::detail::reading(                                 \
            s, MARK, [&] { return parenlib::derived_of_sexp<T>(s); });                             \
    }                                                                                              \
    TOLVAR_DERIVED_COMPARE(T)

namespace Activ {

namespace Throttle_spec {
struct t {
    int64_t chunk_size = 0;
    plinth::Span::t chunk_delay = 0.0;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>(
        "qf_intf.Config.Activ.Throttle_spec.t", parenlib::field("chunk_size", &t::chunk_size),
        parenlib::field("chunk_delay", &t::chunk_delay).conv<Field_conv::span>());
}
TOLVAR_CONVERTERS(t);
}  // namespace Throttle_spec

namespace Subscription_throttle {
struct No_throttle {};
struct Throttle {
    Throttle_spec::t spec;
};
using t = std::variant<No_throttle, Throttle>;
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::variant<t>("qf_intf.Config.Activ.Subscription_throttle.t",
                                parenlib::case_<No_throttle>("No_throttle"),
                                parenlib::case_<Throttle>("Throttle", &Throttle::spec));
}
PARENLIB_SEXP_CONVERTERS(t);
// `No_throttle` first; throttles by chunk size, then chunk delay.
int compare(const t& a, const t& b);
}  // namespace Subscription_throttle

struct t {
    std::optional<Subscription_throttle::t> subscription_throttle;
    std::optional<bool> create_system_log;
    std::optional<int64_t> connect_timeout;
    std::optional<int64_t> failover_seconds;
    std::optional<int64_t> lev1;
    std::optional<int64_t> lev2;
    std::string service_location;
    std::string user;
    Password::t pass;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "qf_intf.Config.Activ.t",
        field("subscription_throttle", &t::subscription_throttle).sexp_option(),
        field("create_system_log", &t::create_system_log).sexp_option(),
        field("connect_timeout", &t::connect_timeout).sexp_option(),
        field("failover_seconds", &t::failover_seconds).sexp_option(),
        field("lev1", &t::lev1).sexp_option(), field("lev2", &t::lev2).sexp_option(),
        field("service_location", &t::service_location), field("user", &t::user),
        field("pass", &t::pass));
}
TOLVAR_CONVERTERS(t);
namespace detail {
void passwords(const parenlib::Sexp::t& s, Password::detail::nodes& out);
}  // namespace detail

}  // namespace Activ

namespace Reuters {
struct t {
    std::string sink;
    int64_t port = 0;
    std::string user;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("qf_intf.Config.Reuters.t", parenlib::field("sink", &t::sink),
                               parenlib::field("port", &t::port),
                               parenlib::field("user", &t::user));
}
TOLVAR_CONVERTERS(t);
}  // namespace Reuters

namespace Ouch_pricing {
struct t {
    std::string host;
    int64_t port = 0;
    std::string ifname;
    bool debug = false;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("qf_intf.Config.Ouch_pricing.t", parenlib::field("host", &t::host),
                               parenlib::field("port", &t::port),
                               parenlib::field("ifname", &t::ifname),
                               parenlib::field("debug", &t::debug));
}
TOLVAR_CONVERTERS(t);
}  // namespace Ouch_pricing

namespace Mama {
enum class mw { Lbm, Wmw };
constexpr auto describe(parenlib::tag<mw>) {
    return parenlib::enumeration<mw>("qf_intf.Config.Mama.mw", "Lbm", "Wmw");
}
TOLVAR_CONVERTERS_OF(mw);

struct t {
    std::string propfile;
    std::string altuserid;
    std::optional<std::string> effective_ip_address;
    mw middleware = mw::Lbm;
    std::string dict_feed;
    std::string dict_source;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "qf_intf.Config.Mama.t", field("propfile", &t::propfile), field("altuserid", &t::altuserid),
        field("effective_ip_address", &t::effective_ip_address).sexp_option(),
        field("middleware", &t::middleware), field("dict_feed", &t::dict_feed),
        field("dict_source", &t::dict_source));
}
TOLVAR_CONVERTERS(t);
}  // namespace Mama

namespace Dart {
struct t {
    std::string userid;
    std::optional<std::string> effective_ip_address;
    std::vector<std::string> servers;
    int64_t port_low = 0;
    int64_t port_high = 0;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "qf_intf.Config.Dart.t", field("userid", &t::userid),
        field("effective_ip_address", &t::effective_ip_address).sexp_option(),
        field("servers", &t::servers), field("port_low", &t::port_low),
        field("port_high", &t::port_high));
}
TOLVAR_CONVERTERS(t);
}  // namespace Dart

namespace Exegy {
inline constexpr std::string_view location = "qf_intf.Config.Exegy.t";

namespace Subscription_mode {
// Name-tagged: ordered by tag, so `Whole_exchange` comes first.
enum class t { Single_instrument, Whole_exchange };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_enumeration<t>(location, "Single_instrument", "Whole_exchange");
}
}  // namespace Subscription_mode

struct t {
    std::string server_address;
    std::string userid;
    Password::t password;
    std::string config_file;
    std::string entitlement_codes_file;
    std::optional<int64_t> queue_size;
    std::optional<Which_instruments::t> which_instruments;
    std::optional<Subscription_mode::t> subscription_mode;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(location, field("server_address", &t::server_address),
                               field("userid", &t::userid), field("password", &t::password),
                               field("config_file", &t::config_file),
                               field("entitlement_codes_file", &t::entitlement_codes_file),
                               field("queue_size", &t::queue_size).sexp_option(),
                               field("which_instruments", &t::which_instruments).sexp_option(),
                               field("subscription_mode", &t::subscription_mode).sexp_option());
}
using Fields = parenlib::Fields<t>;
TOLVAR_CONVERTERS(t);
namespace detail {
void passwords(const parenlib::Sexp::t& s, Password::detail::nodes& out);
}  // namespace detail
}  // namespace Exegy

// The user ids that the feed set requires to agree: none for an absent configuration, else
// the MAMA `altuserid` or the DART `userid`.
std::vector<std::string> mama_user(const std::optional<Mama::t>& c);
std::vector<std::string> dart_user(const std::optional<Dart::t>& c);

template <typename F, typename Mark>
auto Password::detail::reading(const parenlib::Sexp::t& input, Mark mark, F read)
    -> decltype(read()) {
    try {
        return read();
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        nodes passwords;
        mark(input, passwords);
        if (passwords.empty()) {
            throw;
        }
        throw parenlib::Conv::Of_sexp_error(e.inner(), redact(e.sexp(), passwords));
    }
}

}  // namespace tolvar::Qf_intf::Config
