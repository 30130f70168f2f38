// Finding zones by name, the process-wide cache of loaded zones and the machine zone.
//
// The cache maps a name (after aliasing) to its zone; entries are added, never removed, and a
// failed load is not recorded. Once `init` has loaded the whole database a miss is final.
// A mutex guards the cache and the machine-zone cell, since times are printed from any thread.

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth::Zone {

namespace {

const std::string zone_directory = "/usr/share/zoneinfo/";
constexpr const char* localtime_name = "/etc/localtime";
constexpr const char* skip_prefixes[] = {"Etc/GMT", "right/", "posix/"};

struct state {
    std::mutex lock;
    std::unordered_map<std::string, t> zones;
    bool full = false;
    std::optional<t> machine;
    std::vector<std::string> candidates = {"America/New_York", "Europe/London", "Asia/Hong_Kong",
                                           "America/Chicago"};
};

state& the_state() {
    static state s;
    return s;
}

std::string_view alias(std::string_view name) {
    static const std::pair<std::string_view, std::string_view> aliases[] = {
        {"chi", "America/Chicago"}, {"gmt", "GMT"},
        {"hkg", "Asia/Hong_Kong"},  {"ldn", "Europe/London"},
        {"lon", "Europe/London"},   {"nyc", "America/New_York"},
        {"tyo", "Asia/Tokyo"},      {"utc", "UTC"}};
    for (const auto& [from, to] : aliases) {
        if (name == from) {
            return to;
        }
    }
    return name;
}

// Whether the name stays inside the zone directory when used as a relative path, spelt the
// one way the directory walk spells it: empty and "." components would let one zone enter the
// cache under any number of names.
bool is_safe_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) {
        return false;
    }
    for (const std::string& part : String::split(name, '/')) {
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
    }
    return true;
}

// Requires: the state's lock is held.
std::optional<t> find_or_load(state& s, const std::string& name) {
    if (auto it = s.zones.find(name); it != s.zones.end()) {
        return it->second;
    }
    if (s.full || !is_safe_name(name)) {
        return std::nullopt;
    }
    try {
        t z = input_tz_file(name, zone_directory + "/" + name);
        s.zones.insert_or_assign(name, z);
        return z;
    } catch (const std::exception&) {
        // Any unreadable or malformed file is simply not a zone; the next request retries.
        return std::nullopt;
    }
}

// Walks the database depth-first, entries in listing order, handing each non-directory
// entry's relative name to `f`; `f` returns true to stop the walk, and then so does
// `traverse`. Directories nest at most 10 levels from the zone directory; the walk keeps an
// explicit stack of open listings rather than recursing.
template <typename F>
bool traverse(F&& f) {
    size_t prefix = zone_directory.size() + 1;
    struct listing {
        std::string dir;
        std::vector<std::string> names;
        size_t next;
        int depth;
    };
    auto open = [](const std::string& dir, int depth) {
        return listing{dir, Plinth_sys::readdir(dir), 0, depth};
    };
    std::vector<listing> stack;
    stack.push_back(open(zone_directory, 10));
    while (!stack.empty()) {
        listing& top = stack.back();
        if (top.next == top.names.size()) {
            stack.pop_back();
            continue;
        }
        std::string full = top.dir + "/" + top.names[top.next++];
        int depth = top.depth;
        std::string relative = full.size() > prefix ? full.substr(prefix) : std::string();
        if (Plinth_sys::is_directory(full) == Plinth_sys::answer::Yes) {
            bool skipped = std::any_of(std::begin(skip_prefixes), std::end(skip_prefixes),
                                       [&](const char* p) { return relative.rfind(p, 0) == 0; });
            if (!skipped && depth - 1 >= 1) {
                stack.push_back(open(full, depth - 1));
            }
        } else if (f(relative)) {
            return true;
        }
    }
    return false;
}

// Requires: the state's lock is held.
std::optional<t> find_or_load_matching(state& s, const t& z) {
    const file_information& info = *z->file_info;
    auto matches = [&](const std::string& name) -> std::optional<t> {
        try {
            if (!is_safe_name(name)) {
                return std::nullopt;
            }
            if (Plinth_unix::stat(zone_directory + "/" + name).st_size != info.size) {
                return std::nullopt;
            }
            std::optional<t> found = find_or_load(s, name);
            if (found && digest(*found) == info.digest) {
                return found;
            }
        } catch (const std::exception&) {
            // A name that cannot be tested does not match.
        }
        return std::nullopt;
    };
    for (const std::string& name : s.candidates) {
        if (auto found = matches(name)) {
            return found;
        }
    }
    std::optional<t> result;
    traverse([&](const std::string& name) {
        result = matches(name);
        return result.has_value();
    });
    return result;
}

t make_offset_zone(int64_t hours) {
    if (hours < -24 || hours > 24) {
        throw parenlib::Assert_failure("zone", __LINE__, 0);
    }
    std::string name = hours == 0  ? "UTC"
                       : hours > 0 ? "UTC+" + std::to_string(hours)
                                   : "UTC-" + std::to_string(-hours);
    data d;
    d.default_local_time_type = {static_cast<double>(hours * 3600), false, name};
    d.name = std::move(name);
    return t(std::make_shared<const data>(std::move(d)));
}

}  // namespace

std::string map_office_to_zone(office o) {
    switch (o) {
    case office::chi:
        return "America/Chicago";
    case office::hkg:
        return "Asia/Hong_Kong";
    case office::ldn:
        return "Europe/London";
    case office::nyc:
        return "America/New_York";
    }
    return "";
}

std::optional<t> find(std::string_view name) {
    state& s = the_state();
    std::lock_guard guard(s.lock);
    return find_or_load(s, std::string(alias(name)));
}

t find_exn(std::string_view name) {
    if (auto z = find(name)) {
        return *z;
    }
    throw Unknown_zone(std::string(name));
}

t find_office(office o) {
    std::string name = map_office_to_zone(o);
    if (auto z = find(name)) {
        return *z;
    }
    throw Unknown_zone(name);
}

void init() {
    state& s = the_state();
    std::lock_guard guard(s.lock);
    if (s.full) {
        return;
    }
    traverse([&](const std::string& name) {
        find_or_load(s, name);
        return false;
    });
    s.full = true;
}

std::vector<std::pair<std::string, t>> initialized_zones() {
    state& s = the_state();
    std::vector<std::pair<std::string, t>> out;
    {
        std::lock_guard guard(s.lock);
        out.assign(s.zones.begin(), s.zones.end());
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

t of_utc_offset(int64_t hours) {
    return make_offset_zone(hours);
}

const t& utc() {
    static const t zone = make_offset_zone(0);
    return zone;
}

std::vector<std::string> machine_zone_candidates() {
    state& s = the_state();
    std::lock_guard guard(s.lock);
    return s.candidates;
}

void set_machine_zone_candidates(std::vector<std::string> names) {
    state& s = the_state();
    std::lock_guard guard(s.lock);
    s.candidates = std::move(names);
}

t machine_zone(const machine_zone_args& a) {
    state& s = the_state();
    std::lock_guard guard(s.lock);
    if (a.refresh) {
        s.machine.reset();
    }
    if (s.machine) {
        return *s.machine;
    }
    std::optional<t> zone;
    if (std::optional<std::string> tz = Plinth_sys::getenv("TZ")) {
        std::string_view name(*tz);
        if (!name.empty() && name.front() == ':') {
            name.remove_prefix(1);
        }
        zone = name.empty() ? utc() : find_or_load(s, std::string(alias(name)));
        if (!zone) {
            throw Unknown_zone(*tz);
        }
    } else {
        t local = input_tz_file(localtime_name, localtime_name);
        zone = find_or_load_matching(s, local);
        if (!zone) {
            zone = local;
        }
    }
    s.machine = zone;
    return *zone;
}

parenlib::Sexp::t sexp_of_t(const t& z) {
    if (z->name == localtime_name) {
        throw parenlib::Failure("the Zone.t returned from Zone.machine_zone cannot be serialized");
    }
    return parenlib::Sexp::atom(z->name);
}

std::string to_string(const t& z) {
    return sexp_of_t(z).text();
}

t of_string(std::string_view s) {
    return t_of_sexp(parenlib::Sexp::of_string(s));
}

t t_of_sexp(const parenlib::Sexp::t& sexp) {
    if (sexp.is_list()) {
        parenlib::Conv::of_sexp_error("Time.Zone.t_of_sexp: expected atom", sexp);
    }
    const std::string& s = sexp.text();
    try {
        if (s == "UTC" || s == "GMT") {
            return of_utc_offset(0);
        }
        for (const char* prefix : {"GMT-", "GMT+", "UTC-", "UTC+"}) {
            if (s.rfind(prefix, 0) == 0) {
                int64_t hours = Int::of_string(std::string_view(s).substr(4));
                return of_utc_offset(s[3] == '-' ? -hours : hours);
            }
        }
        if (auto z = find(s)) {
            return *z;
        }
        throw Unknown_zone(s);
    } catch (const std::exception& e) {
        parenlib::Conv::of_sexp_error(
            "Time.Zone.t_of_sexp: " + Exn::to_string(std::current_exception()), sexp);
    }
}

void register_exceptions() {
    using parenlib::Conv::Exn_converter::add_auto;
    using parenlib::Sexp::atom;
    add_auto<Unknown_zone>([](const Unknown_zone& e) {
        return parenlib::Sexp::list({atom("zone.Unknown_zone"), atom(e.message())});
    });
    add_auto<Invalid_file_format>([](const Invalid_file_format& e) {
        return parenlib::Sexp::list({atom("zone.Invalid_file_format"), atom(e.message())});
    });
}

}  // namespace plinth::Zone
