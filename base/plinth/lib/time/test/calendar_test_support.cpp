/*
 * Sets TZ for an object's lifetime, null meaning unset, and puts the old value back at the end,
 * then refreshes the machine zone.
 */
#include "base/plinth/lib/core/test/calendar_test_support.hpp"

#include <cstdlib>

#include "base/plinth/lib/time/zone.hpp"

namespace plinth::test {

scoped_tz::scoped_tz(const char* value) {
    if (const char* old = std::getenv("TZ")) {
        old_ = old;
    }
    value != nullptr ? setenv("TZ", value, 1) : unsetenv("TZ");
    tzset();
}

scoped_tz::~scoped_tz() {
    old_ ? setenv("TZ", old_->c_str(), 1) : unsetenv("TZ");
    tzset();
    Zone::machine_zone({.refresh = true});
}

}  // namespace plinth::test
