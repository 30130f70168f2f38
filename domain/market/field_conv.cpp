#include "domain/market/field_conv.hpp"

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
    // The writers show a time's date in the machine's zone.
    return checked(c, e,
                   [](double x) { plinth::Time::to_date_ofday(x, plinth::Zone::machine_zone()); });
}

double ofday_form::read(wirepack::sptr_ptr c, wirepack::eptr e) {
    return checked(c, e, [](double x) { plinth::Ofday::of_span_since_start_of_day(x); });
}

}  // namespace tolvar::Field_conv
