#pragma once

// The process environment. Changes act on the whole process and are not synchronised with
// other threads.

#include <string>
#include <vector>

namespace plinth::Plinth_unix {

// A copy of the environment, one NAME=value string per variable.
std::vector<std::string> environment();
// Sets `key` to `data`; the process keeps the string for the rest of its life.
void putenv(const std::string& key, const std::string& data);
// Removes the variable; a name holding NUL raises `Unix_error` EINVAL "unsetenv" with the name.
void unsetenv(const std::string& name);

}  // namespace plinth::Plinth_unix
