#pragma once

// A set of environment variables as an immutable value, for building the environment of a
// program to start: bindings set, looked up and removed, copied from this process's
// environment, directories added to search paths, and the "NAME=value" strings of exec.

#include <optional>
#include <string>
#include <vector>

#include "base/plinth/lib/lists/plinth_list.hpp"

namespace plinth_extended::Environment {

// (name, value) pairs, the newest binding first. Every operation returns a new value.
using t = plinth::Plinth_list::Assoc::t<std::string, std::string>;

// The binding in front, every earlier binding of the name removed.
t add(const t& env, const std::string& name, const std::string& value);
std::optional<std::string> find(const t& env, const std::string& name);
// Not_found when the name is not bound.
std::string find_exn(const t& env, const std::string& name);
bool mem(const t& env, const std::string& name);
// Without any binding of the name, the others in their order.
t remove(const t& env, const std::string& name);

struct import_options {
    // Bound when the process has no such variable.
    std::optional<std::string> default_ = std::nullopt;
};
// `add` of the process's value of the variable, else of the default; else `env` unchanged.
t import_from_sys(const t& env, const std::string& name, import_options o = {});

enum class path_position { Back, Front };
struct append_options {
    path_position position = path_position::Back;
};
// `name` bound to its value and `dir` joined by ":" (after it with `Back`, before it with
// `Front`), or to `dir` alone when the name is unbound or empty. A directory already in the
// path is added again.
t append_to_path(const t& env, const std::string& name, const std::string& dir,
                 append_options o = {});

// "NAME=value" for each binding, in order.
std::vector<std::string> to_exec_env(const t& env);
// Each string split at its first "="; Not_found for a string without one.
t of_exec_env(const std::vector<std::string>& strings);

}  // namespace plinth_extended::Environment
