/*
 * Converts rotation settings to and from S-expressions and decides when a log file is due to be
 * moved aside. The two describe functions list the cases and fields once, and both directions of
 * the conversion are derived from them. The decision keeps no state: its caller passes in the
 * counters and both times.
 */
#include "concurrency/extra/log/log_rotation.hpp"

#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"

namespace nimbic::Log::Rotation {

namespace {

constexpr std::string_view location = "log.Rotation.t";

struct span_conv {
    static parenlib::Sexp::t sexp_of(plinth::Span::t x) { return plinth::Span::sexp_of_t(x); }
    static plinth::Span::t of_sexp(const parenlib::Sexp::t& s) {
        return plinth::Span::t_of_sexp(s);
    }
};

using Time_of_day = std::pair<plinth::Ofday::t, plinth::Zone::t>;
// A present time is a list of two elements inside the option form, time of day first and zone
// second.
struct time_conv {
    static parenlib::Sexp::t sexp_of(const std::optional<Time_of_day>& x) {
        return parenlib::Conv::sexp_of_option(
            [](const Time_of_day& p) {
                return parenlib::Sexp::list(
                    {plinth::Ofday::sexp_of_t(p.first), plinth::Zone::sexp_of_t(p.second)});
            },
            x);
    }
    static std::optional<Time_of_day> of_sexp(const parenlib::Sexp::t& s) {
        return parenlib::Conv::option_of_sexp(
            [](const parenlib::Sexp::t& x) {
                // The shape is checked before the two items are indexed, and the atom test comes
                // first so that items() is asked of lists only.
                if (x.is_atom() || x.items().size() != 2) {
                    parenlib::Conv_error::tuple_of_size_n_expected(location, 2, x);
                }
                return Time_of_day(plinth::Ofday::t_of_sexp(x.items()[0]),
                                   plinth::Zone::t_of_sexp(x.items()[1]));
            },
            s);
    }
};

}  // namespace

namespace Keep {
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_variant<t>(
        location, parenlib::case_<All>("All"),
        parenlib::case_<Newer_than>("Newer_than", parenlib::arg<span_conv>(&Newer_than::span)),
        parenlib::case_<At_least>("At_least", &At_least::n));
}
}  // namespace Keep

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>(
        location, parenlib::field("messages", &t::messages), parenlib::field("size", &t::size),
        parenlib::field("time", &t::time).conv<time_conv>(), parenlib::field("keep", &t::keep));
}

parenlib::Sexp::t sexp_of_t(const t& r) {
    return parenlib::derived_sexp_of(r);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

namespace detail {
bool should_rotate(const t& r, int64_t batches_written, const plinth::Byte_units::t& bytes_written,
                   plinth::Time::t last_write, plinth::Time::t now) {
    // Limits are inclusive: with messages = 3, the batch after the third finds 3 <= 3 and goes to
    // a fresh file.
    if (r.messages && *r.messages <= batches_written) {
        return true;
    }
    if (r.size && plinth::Byte_units::compare(*r.size, bytes_written) <= 0) {
        return true;
    }
    if (r.time) {
        const auto& [ofday, zone] = *r.time;
        // The boundary lies on the date of now in the configured zone. For 23:00, a last write at
        // 22:50 and a batch at 23:05 give true; the next batch that day has last_write 23:05, past
        // the boundary, and gives false.
        plinth::Time::t boundary =
            plinth::Time::of_date_ofday(zone, plinth::Time::to_date(now, zone), ofday);
        // Comparisons with NaN are false, as they should be here.
        return last_write <= boundary && boundary <= now;
    }
    return false;
}
}  // namespace detail

}  // namespace nimbic::Log::Rotation
