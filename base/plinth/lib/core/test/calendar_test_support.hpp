#pragma once

// Helpers of the time and calendar tests: a scoped time-zone setting, and the shared ones.

#include <optional>
#include <string>

#include "base/plinth/lib/core/test/test_util.hpp"

namespace plinth::test {

// Sets `TZ` (or unsets it for none) for the life of the object; on exit restores it and
// refreshes the machine zone. Callers refresh the machine zone themselves after setting.
class scoped_tz {
public:
    explicit scoped_tz(const char* value);
    ~scoped_tz();
    scoped_tz(const scoped_tz&) = delete;
    scoped_tz& operator=(const scoped_tz&) = delete;

private:
    std::optional<std::string> old_;
};

}  // namespace plinth::test
