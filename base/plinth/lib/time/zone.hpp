#pragma once

// Time zones read from the system zone database (TZif files under /usr/share/zoneinfo/), or
// fixed offsets from UTC. A zone is an immutable record shared by handle; its identity in
// every text form is its name. Loaded zones are cached for the life of the process.
//
// Offsets and instants are seconds in doubles; local = UTC + utc_off.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Pretty {
class t;
}  // namespace parenlib::Pretty

namespace plinth::Zone {

// The records of a zone file, in forms that never change (binary forms in zone_bin.hpp; their
// after-tag readers fail with `Variant_wrong_type` and the record's location).
namespace Stable::V1 {

// One local-time type of a zone.
namespace Regime {
struct t {
    double utc_off;
    bool is_dst;
    std::string abbrv;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("zone.Stable.V1.Regime.t", parenlib::field("utc_off", &t::utc_off),
                               parenlib::field("is_dst", &t::is_dst),
                               parenlib::field("abbrv", &t::abbrv));
}
// ((utc_off U) (is_dst B) (abbrv A)).
parenlib::Sexp::t sexp_of_t(const t& r);
}  // namespace Regime

// The regime in force from `start_time` up to the next transition's start (`end_time`,
// +infinity for the last).
namespace Transition {
struct t {
    double start_time;
    double end_time;
    Regime::t regime;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>(
        "zone.Stable.V1.Transition.t", parenlib::field("start_time", &t::start_time),
        parenlib::field("end_time", &t::end_time), parenlib::field("regime", &t::regime));
}
parenlib::Sexp::t sexp_of_t(const t& x);
}  // namespace Transition

// A leap-second record as stored in the file.
namespace Leap_second {
struct t {
    double time;
    double seconds;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("zone.Stable.V1.Leap_second.t", parenlib::field("time", &t::time),
                               parenlib::field("seconds", &t::seconds));
}
parenlib::Sexp::t sexp_of_t(const t& x);
}  // namespace Leap_second

// A file's MD5 digest: its 16 raw bytes.
namespace Digest {
using t = std::string;
// The atom of 32 lower-case hexadecimal digits.
parenlib::Sexp::t sexp_of_t(const t& d);
}  // namespace Digest

}  // namespace Stable::V1

namespace Regime = Stable::V1::Regime;
namespace Transition = Stable::V1::Transition;
namespace Leap_second = Stable::V1::Leap_second;
namespace Digest = Stable::V1::Digest;

// The digest and size in bytes of the file a zone was read from.
struct file_information {
    Digest::t digest;
    int64_t size;
    bool operator==(const file_information&) const = default;
};

struct data {
    std::string name;
    std::optional<file_information> file_info;
    std::vector<Transition::t> transitions;
    // Up to three entries of `transitions` around the moment of loading: current, next,
    // previous.
    std::vector<Transition::t> likely_transitions;
    Regime::t default_local_time_type;
    std::vector<Leap_second::t> leap_seconds;
};

// A handle to an immutable zone record; copies share it, and `same_zone` is identity.
class t {
public:
    explicit t(std::shared_ptr<const data> d) : data_(std::move(d)) {}
    const data& operator*() const noexcept { return *data_; }
    const data* operator->() const noexcept { return data_.get(); }
    bool same_zone(const t& other) const noexcept { return data_ == other.data_; }

private:
    std::shared_ptr<const data> data_;
};

// The whole zone record, field by field (the digest as 32 lower-case hex digits).
parenlib::Sexp::t sexp_of_data(const data& d);

// A malformed zone file.
class Invalid_file_format : public parenlib::Text_exception {
    using Text_exception::Text_exception;
};
// A zone name that names no loadable zone.
class Unknown_zone : public parenlib::Text_exception {
    using Text_exception::Text_exception;
};

// ---- Zone files ----

// Reads the TZif file `file_name` (versions 1 to 4; for versions 2 and up the 8-byte block
// is the zone, and the footer's rule is not read, so instants after the last transition keep
// its regime). Failures: Invalid_file_format "<file> - <reason>", End_of_file for a short
// file, Not_found for an abbreviation index that starts no string, Invalid_argument "index
// out of bounds" for a bad type index or no types, Sys_error when the file cannot be read.
t input_tz_file(std::string zone_name, const std::string& file_name);

std::optional<std::string> digest(const t& z);
std::optional<int64_t> file_size(const t& z);
inline const std::string& name(const t& z) {
    return z->name;
}
// The default regime's offset, truncated toward zero.
int64_t default_utc_offset_deprecated(const t& z);

// ---- Local-time conversion ----

// Whether a time is a UTC instant or a local wall-clock reading (seconds since the epoch of
// the local calendar).
enum class view { UTC, Local };

// The regime in force at `time`. A skipped local time gets the regime before the gap; a
// repeated one the regime the search meets first. Never fails.
const Regime::t& find_local_regime(const t& z, view v, double time);
// UTC: the local reading of the instant; Local: the instant of the local reading.
double shift_epoch_time(const t& z, view v, double time);
// The abbreviation in force at the UTC instant.
const std::string& abbreviation(const t& z, double time);

// ---- Lookup, cache and the machine zone ----

enum class office { chi, hkg, ldn, nyc };
std::string map_office_to_zone(office o);

// The zone of `name` after the aliases (chi, gmt, hkg, ldn, lon, nyc, tyo, utc), loaded
// from the database once and cached; none when no file answers. Names that could leave
// the database directory (empty, absolute, with a ".." component or a NUL byte) give none
// without touching the file system.
std::optional<t> find(std::string_view name);
// As `find`; Unknown_zone with the name given.
t find_exn(std::string_view name);
// Unknown_zone with the office's zone name when it cannot be loaded.
t find_office(office o);
// Loads every zone of the database; later `find`s of other names give none.
void init();
// The cached (name, zone) pairs, sorted by name.
std::vector<std::pair<std::string, t>> initialized_zones();

// The fixed-offset zone UTC, UTC+N or UTC-N; Assert_failure outside -24..24.
t of_utc_offset(int64_t hours);
// The offset zone UTC.
const t& utc();

// The machine's zone, cached: `TZ` when set (empty means UTC, a leading ':' is dropped;
// Unknown_zone when it names no zone), else /etc/localtime, as the database zone with the
// same bytes when there is one, else a zone named "/etc/localtime".
struct machine_zone_args {
    bool refresh = false;
};
t machine_zone(const machine_zone_args& a = {});
// Names tried first when identifying /etc/localtime, in order (a copy); setting them changes
// the order of later identifications.
std::vector<std::string> machine_zone_candidates();
void set_machine_zone_candidates(std::vector<std::string> names);

// The atom of the name; Failure "the Zone.t returned from Zone.machine_zone cannot be
// serialized" for the zone named "/etc/localtime".
parenlib::Sexp::t sexp_of_t(const t& z);
std::string to_string(const t& z);
// The text parsed as one S-expression, then `t_of_sexp`.
t of_string(std::string_view s);
// UTC, GMT, UTC±N, GMT±N give offset zones; other atoms go through `find`. Conversion errors
// "Time.Zone.t_of_sexp: expected atom" and "Time.Zone.t_of_sexp: %s".
t t_of_sexp(const parenlib::Sexp::t& s);

// Writes the zone's name on the engine.
void pp(parenlib::Pretty::t& engine, const t& z);

// Registers the S-expression forms of the module's exceptions; called by `plinth::init`.
void register_exceptions();

}  // namespace plinth::Zone
