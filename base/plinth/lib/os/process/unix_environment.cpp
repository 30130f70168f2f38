#include "base/plinth/lib/os/process/unix_environment.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"

extern char** environ;

namespace plinth::Plinth_unix {

std::vector<std::string> environment() {
    std::vector<std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        out.emplace_back(*e);
    }
    return out;
}

namespace {

// The strings handed to the environment, which keeps them themselves: they live as long as the
// process, also after the variable is unset.
std::mutex kept_mutex;
std::vector<std::unique_ptr<char[]>>& kept_strings() {
    static auto* kept = new std::vector<std::unique_ptr<char[]>>;
    return *kept;
}

}  // namespace

void putenv(const std::string& key, const std::string& data) {
    detail::improve(
        [&] {
            // A key holding '=' would set another variable; a NUL would cut the entry short.
            System_value::c_string(key, "putenv");
            System_value::c_string(data, "putenv");
            if (key.find('=') != std::string::npos) {
                unix_error(EINVAL, "putenv", key);
            }
            std::string entry = key + "=" + data;
            std::lock_guard lock(kept_mutex);
            auto& kept = kept_strings();
            kept.push_back(std::make_unique<char[]>(entry.size() + 1));
            std::memcpy(kept.back().get(), entry.c_str(), entry.size() + 1);
            if (::putenv(kept.back().get()) != 0) {
                raise_errno("putenv");
            }
        },
        [&] {
            return args{atom_r("key", key), atom_r("data", data)};
        });
}

void unsetenv(const std::string& name) {
    if (::unsetenv(System_value::c_string(name, "unsetenv")) == -1) {
        raise_errno("unsetenv", name);
    }
}

}  // namespace plinth::Plinth_unix
