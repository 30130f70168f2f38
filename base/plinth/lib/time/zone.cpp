// Zone records, their S-expression forms and the conversion between UTC and local time.

#include "base/plinth/lib/time/zone.hpp"

#include <cmath>

#include "base/sexp/core/format.hpp"
#include "base/sexp/core/pretty.hpp"

namespace plinth::Zone {

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

parenlib::Sexp::t field(const char* name, parenlib::Sexp::t value) {
    return list({atom(name), std::move(value)});
}

// Seventeen significant digits already identify a double, so 20 lose nothing.
parenlib::Sexp::t num(double x) {
    return atom(parenlib::format("%.20G", x));
}

template <typename T>
parenlib::Sexp::t items(const std::vector<T>& xs, parenlib::Sexp::t (*f)(const T&)) {
    std::vector<parenlib::Sexp::t> out;
    out.reserve(xs.size());
    for (const T& x : xs) {
        out.push_back(f(x));
    }
    return list(std::move(out));
}

// Both bounds move by this transition's own offset, so neighbouring local ranges need not meet. If
// the offset rises from 3600 to 7200 at UTC 10000, the earlier range ends at 13600 and the later
// starts at 17200; if it falls, they overlap.
std::pair<double, double> view_of(const Transition::t& x, view v) {
    if (v == view::UTC) {
        return {x.start_time, x.end_time};
    }
    double o = x.regime.utc_off;
    return {x.start_time + o, x.end_time + o};
}

bool contains(const Transition::t& x, view v, double time) {
    auto [start, end] = view_of(x, v);
    return start <= time && time < end;
}

}  // namespace

parenlib::Sexp::t Regime::sexp_of_t(const Regime::t& r) {
    return list({field("utc_off", num(r.utc_off)),
                 field("is_dst", atom(r.is_dst ? "true" : "false")),
                 field("abbrv", atom(r.abbrv))});
}

parenlib::Sexp::t Transition::sexp_of_t(const Transition::t& x) {
    return list({field("start_time", num(x.start_time)), field("end_time", num(x.end_time)),
                 field("regime", Regime::sexp_of_t(x.regime))});
}

parenlib::Sexp::t Leap_second::sexp_of_t(const Leap_second::t& x) {
    return list({field("time", num(x.time)), field("seconds", num(x.seconds))});
}

parenlib::Sexp::t Digest::sexp_of_t(const Digest::t& d) {
    static const char hex[] = "0123456789abcdef";
    std::string digits;
    for (unsigned char c : d) {
        // c is unsigned, so the shift gives 0 to 15: byte 0xAF becomes "af".
        digits += hex[c >> 4];
        digits += hex[c & 15];
    }
    return atom(digits);
}

parenlib::Sexp::t sexp_of_data(const data& d) {
    // Without a file this stays (); otherwise the digest and size pair sits inside one more list.
    parenlib::Sexp::t info = list({});
    if (d.file_info) {
        info = list({list(
            {Digest::sexp_of_t(d.file_info->digest), atom(std::to_string(d.file_info->size))})});
    }
    return list({field("name", atom(d.name)), field("file_info", info),
                 field("transitions", items(d.transitions, &Transition::sexp_of_t)),
                 field("likely_transitions", items(d.likely_transitions, &Transition::sexp_of_t)),
                 field("default_local_time_type", Regime::sexp_of_t(d.default_local_time_type)),
                 field("leap_seconds", items(d.leap_seconds, &Leap_second::sexp_of_t))});
}

// Zones from `of_utc_offset` carry no file record and give none.
std::optional<std::string> digest(const t& z) {
    if (z->file_info) {
        return z->file_info->digest;
    }
    return std::nullopt;
}

std::optional<int64_t> file_size(const t& z) {
    if (z->file_info) {
        return z->file_info->size;
    }
    return std::nullopt;
}

int64_t default_utc_offset_deprecated(const t& z) {
    return static_cast<int64_t>(std::trunc(z->default_local_time_type.utc_off));
}

// The result refers into the zone's record, so it is valid only while a handle to that record
// lives.
const Regime::t& find_local_regime(const t& z, view v, double time) {
    const std::vector<Transition::t>& tr = z->transitions;
    if (tr.empty() || time < tr.front().start_time) {
        return z->default_local_time_type;
    }
    // A hit here skips the bisection. For a repeated local time the first entry containing it
    // wins, in this list's order.
    for (const Transition::t& x : z->likely_transitions) {
        if (contains(x, v, time)) {
            return x.regime;
        }
    }
    // Bisection, finished by a backward scan once at most four transitions are left.
    size_t low = 0;
    size_t high = tr.size() - 1;
    size_t mid = (tr.size() - 1) / 2;
    while (high - low > 3) {
        auto [start, end] = view_of(tr[mid], v);
        if (start <= time && time < end) {
            return tr[mid].regime;
        }
        // Which half is unpredictable: selected without a branch.
        const bool below = time < start;
        // While high - low > 3, mid lies strictly between them, so this cannot wrap and each pass
        // narrows the range. From low = 0, high = 11, mid = 5, going down gives high = 5, mid = 3;
        // going up gives low = 5, mid = 8.
        const size_t down = mid - std::max<size_t>(1, (mid - low) / 2);
        const size_t up = mid + std::max<size_t>(1, (high - mid) / 2);
        high = below ? mid : high;
        low = below ? low : mid;
        mid = below ? down : up;
    }
    // Only starts are compared, latest first, so a local time in a gap falls to the earlier
    // regime. tr[low] needs no test: it is the answer when no later start fits.
    for (size_t i = high; i > low; --i) {
        if (view_of(tr[i], v).first <= time) {
            return tr[i].regime;
        }
    }
    return tr[low].regime;
}

// The lookup must use the view `time` is in. With offset 3600, UTC 1000 gives 4600 and local 4600
// gives 1000; a repeated local time may come back as the other instant.
double shift_epoch_time(const t& z, view v, double time) {
    double off = find_local_regime(z, v, time).utc_off;
    return v == view::UTC ? time + off : time - off;
}

const std::string& abbreviation(const t& z, double time) {
    return find_local_regime(z, view::UTC, time).abbrv;
}

// Unlike `sexp_of_t`, this also accepts the zone named "/etc/localtime".
void pp(parenlib::Pretty::t& engine, const t& z) {
    engine.text(z->name);
}

}  // namespace plinth::Zone
