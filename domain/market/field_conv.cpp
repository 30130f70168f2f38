#include "domain/market/field_conv.hpp"

#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/month.hpp"
#include "base/plinth/lib/time/zone.hpp"

namespace tolvar::Field_conv {

namespace {

// The 8-byte float at the cursor, passed through `check`, whose error leaves the cursor on the
// value so that the checked reader reports the value's position.
template <typename Check>
double checked(wirepack::sptr_ptr c, wirepack::eptr e, Check check) {
    const auto start = *c;
    const double x = wirepack::Bin<double>::read(c, e);
    try {
        check(x);
    } catch (...) {
        *c = start;
        throw;
    }
    return x;
}

}  // namespace

double time_form::read(wirepack::sptr_ptr c, wirepack::eptr e) {
    // Years 1 to 9998 in UTC have a date in every zone; only a time outside them pays for the
    // writers' own test, the date in the machine's zone.
    static const double inner_start = plinth::Time::of_date_ofday(
        plinth::Zone::utc(), plinth::Date::create_exn(1, plinth::Month::t::Jan, 1), 0.0);
    static const double inner_end = plinth::Time::of_date_ofday(
        plinth::Zone::utc(), plinth::Date::create_exn(9999, plinth::Month::t::Jan, 1), 0.0);
    return checked(c, e, [](double x) {
        if (!(inner_start <= x && x < inner_end)) {
            plinth::Time::to_date_ofday(x, plinth::Zone::machine_zone());
        }
    });
}

parenlib::Sexp::t ofday::sexp_of(plinth::Ofday::t x) {
    return plinth::Ofday::sexp_of_t(plinth::Ofday::of_span_since_start_of_day(x));
}

int64_t ofday_form::size(const double& x) {
    return wirepack::Bin<double>::size(plinth::Ofday::of_span_since_start_of_day(x));
}
wirepack::sptr ofday_form::write(wirepack::sptr p, wirepack::eptr e, const double& x) {
    return wirepack::Bin<double>::write(p, e, plinth::Ofday::of_span_since_start_of_day(x));
}
double ofday_form::read(wirepack::sptr_ptr c, wirepack::eptr e) {
    return checked(c, e, [](double x) { plinth::Ofday::of_span_since_start_of_day(x); });
}

}  // namespace tolvar::Field_conv
