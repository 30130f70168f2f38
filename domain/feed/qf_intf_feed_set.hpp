#pragma once

// The feed set: which quote feeds a program uses and how to reach each, with the rules that
// tie them together (`validate`, run by callers; reading never runs it). Beside the records of
// qf_intf_config.hpp it holds the Exegy repeaters, the log-file feed, the data-less synthetic
// feed and the FeedOS configuration. The same forms: optional fields left out when absent,
// the repeater list left out when empty; binary fields in order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/plinth/lib/containers/unit.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/utility/host_and_port.hpp"
#include "base/plinth/lib/utility/string_id.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/feed/qf_intf_config.hpp"
#include "domain/forms/converters.hpp"
#include "domain/instrument/which_instruments.hpp"
#include "domain/market/field_conv.hpp"
#include "domain/market/validate.hpp"

namespace tolvar::Qf_intf::Config {

namespace Exegy_repeater {
struct t {
    plinth::Host_and_port::t repeater;
    std::string entitlement_codes_file;
    plinth::Span::t measure_latency_every = 0.0;
    std::optional<Which_instruments::t> which_instruments;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "qf_intf.Config.Exegy_repeater.t", field("repeater", &t::repeater),
        field("entitlement_codes_file", &t::entitlement_codes_file),
        field("measure_latency_every", &t::measure_latency_every).conv<Field_conv::span>(),
        field("which_instruments", &t::which_instruments).sexp_option());
}
using Fields = parenlib::Fields<t>;
TOLVAR_CONVERTERS(t);
}  // namespace Exegy_repeater

namespace Fromlog {
// Nothing orders the start before the stop.
struct t {
    std::string log_file;
    plinth::Ofday::t start_time = 0.0;
    plinth::Ofday::t stop_time = 0.0;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("qf_intf.Config.Fromlog.t", field("log_file", &t::log_file),
                               field("start_time", &t::start_time).conv<Field_conv::ofday>(),
                               field("stop_time", &t::stop_time).conv<Field_conv::ofday>());
}
TOLVAR_CONVERTERS(t);
}  // namespace Fromlog

// The synthetic feed has no settings: "()", one byte 00; the reader takes "()" only.
namespace Synthetic {
using t = plinth::Unit::t;
using plinth::Unit::compare;
using plinth::Unit::sexp_of_t;
using plinth::Unit::t_of_sexp;
}  // namespace Synthetic

namespace Feedos {

struct feed {
    std::string server;
    int64_t port = 0;
    std::string user;
    Password::t pass;
    std::vector<plinth::String_id::t> exchanges;
};
constexpr auto describe(parenlib::tag<feed>) {
    using parenlib::field;
    return parenlib::record<feed>("qf_intf.Config.Feedos.feed", field("server", &feed::server),
                                  field("port", &feed::port), field("user", &feed::user),
                                  field("pass", &feed::pass), field("exchanges", &feed::exchanges));
}
TOLVAR_CONVERTERS_OF(feed);
// The converter and order hooks of `feed`.
inline parenlib::Sexp::t sexp_of_t(const feed& x) {
    return sexp_of_feed(x);
}
inline feed t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<feed>) {
    return feed_of_sexp(s);
}
inline int compare(const feed& a, const feed& b) {
    return compare_feed(a, b);
}

// Absent switches are not given at all, neither true nor false.
namespace Error_levels {
struct t {
    std::optional<bool> enable_error_levels;
    std::optional<bool> enable_warning_level;
    std::optional<bool> enable_info_level;
    std::optional<bool> enable_debug_levels;
    std::optional<bool> enable_scope_level;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "qf_intf.Config.Feedos.Error_levels.t",
        field("enable_error_levels", &t::enable_error_levels).sexp_option(),
        field("enable_warning_level", &t::enable_warning_level).sexp_option(),
        field("enable_info_level", &t::enable_info_level).sexp_option(),
        field("enable_debug_levels", &t::enable_debug_levels).sexp_option(),
        field("enable_scope_level", &t::enable_scope_level).sexp_option());
}
TOLVAR_CONVERTERS(t);
}  // namespace Error_levels

namespace Trace_all_areas {
struct t {
    std::optional<std::string> logfile;
    std::optional<bool> append;
    std::optional<bool> flush_every_line;
    std::optional<Error_levels::t> error_levels;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("qf_intf.Config.Feedos.Trace_all_areas.t",
                               field("logfile", &t::logfile).sexp_option(),
                               field("append", &t::append).sexp_option(),
                               field("flush_every_line", &t::flush_every_line).sexp_option(),
                               field("error_levels", &t::error_levels).sexp_option());
}
TOLVAR_CONVERTERS(t);
}  // namespace Trace_all_areas

struct t {
    std::vector<feed> feeds;
    std::optional<Trace_all_areas::t> trace_all_areas;
    std::optional<Error_levels::t> trace_user_area;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("qf_intf.Config.Feedos.t", field("feeds", &t::feeds),
                               field("trace_all_areas", &t::trace_all_areas).sexp_option(),
                               field("trace_user_area", &t::trace_user_area).sexp_option());
}
TOLVAR_CONVERTERS(t);

}  // namespace Feedos

// The feed set. No Reuters entry; nothing ties a MAMA entry's middleware to its name.
struct t {
    std::optional<Activ::t> activ;
    std::optional<Ouch_pricing::t> ouch_pricing;
    std::optional<Mama::t> mama_lbm;
    std::optional<Mama::t> mama_wmw;
    std::optional<Feedos::t> feedos;
    std::optional<Fromlog::t> fromlog;
    std::optional<Synthetic::t> synthetic;
    std::optional<Exegy::t> exegy;
    std::vector<Exegy_repeater::t> exegy_repeaters;
    std::optional<Dart::t> dart;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "qf_intf.Config.t", field("activ", &t::activ).sexp_option(),
        field("ouch_pricing", &t::ouch_pricing).sexp_option(),
        field("mama_lbm", &t::mama_lbm).sexp_option(),
        field("mama_wmw", &t::mama_wmw).sexp_option(), field("feedos", &t::feedos).sexp_option(),
        field("fromlog", &t::fromlog).sexp_option(),
        field("synthetic", &t::synthetic).sexp_option(), field("exegy", &t::exegy).sexp_option(),
        field("exegy_repeaters", &t::exegy_repeaters).sexp_list(),
        field("dart", &t::dart).sexp_option());
}
using Fields = parenlib::Fields<t>;
TOLVAR_CONVERTERS(t);

// Every entry absent, no repeater.
extern const t empty;

// Three rules, each at most one failure with an empty path, in this order: Exegy (or a
// repeater) needs DART; not both the synthetic and the log-file feed; the MAMA `altuserid`s
// and the DART `userid` that are given are one id.
Validate::t validate(const t& c);

}  // namespace tolvar::Qf_intf::Config
