/*
 * Each id call widens the system's result to a signed 64-bit integer; only the supplementary-group
 * query checks for failure and raises.
 */
#include "base/plinth/lib/os/process/unix_identity.hpp"

#include <unistd.h>

#include "base/plinth/lib/os/io/unix_error.hpp"

namespace plinth::Plinth_unix {

int64_t getuid() {
    return ::getuid();
}
int64_t geteuid() {
    return ::geteuid();
}
int64_t getgid() {
    return ::getgid();
}
int64_t getegid() {
    return ::getegid();
}

std::vector<int64_t> getgroups() {
    std::vector<gid_t> groups(65'536);
    int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    if (n == -1) {
        raise_errno("getgroups");
    }
    return {groups.begin(), groups.begin() + n};
}

std::string gethostname() {
    char name[64] = {};
    ::gethostname(name, sizeof name);
    // POSIX does not promise a terminator when the name is cut, so the last byte is forced.
    name[sizeof name - 1] = '\0';
    return name;
}

}  // namespace plinth::Plinth_unix
