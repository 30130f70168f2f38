/*
 * Reads and changes the process environment through the C library. The environment is one table
 * shared by the whole process, so a change here shows in later calls of environment() and in
 * programs that inherit it.
 */
#include "base/plinth/lib/unix_environment.hpp"

#include <cstdlib>
#include <cstring>

#include "base/plinth/lib/unix_error.hpp"

extern char** environ;

namespace plinth::Plinth_unix {

std::vector<std::string> environment() {
    std::vector<std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        out.emplace_back(*e);
    }
    return out;
}

void putenv(const std::string& key, const std::string& data) {
    improve(
        [&] {
            std::string entry = key + "=" + data;
            // The environment keeps the string itself, so it is never freed.
            char* kept = ::strdup(entry.c_str());
            if (kept == nullptr || ::putenv(kept) != 0) {
                std::free(kept);
                raise_errno("putenv");
            }
        },
        [&] {
            return args{atom_r("key", key), atom_r("data", data)};
        });
}

void unsetenv(const std::string& name) {
    // c_str() is read only up to the first zero byte, so the name "A\0B" would remove A; EINVAL is
    // raised instead.
    if (name.find('\0') != std::string::npos) {
        unix_error(EINVAL, "unsetenv", name);
    }
    if (::unsetenv(name.c_str()) == -1) {
        raise_errno("unsetenv", name);
    }
}

}  // namespace plinth::Plinth_unix
