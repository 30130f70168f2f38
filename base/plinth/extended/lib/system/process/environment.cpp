/*
 * Keeps environment variables as an association list and leaves lookup, insertion and removal to
 * Assoc. Whatever import_from_sys and append_to_path bind goes through add, so it replaces the
 * older bindings of that name. The two exec conversions walk their input in order.
 */
#include "base/plinth/extended/lib/system/process/environment.hpp"

#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth_extended::Environment {

namespace Assoc = plinth::Plinth_list::Assoc;

t add(const t& env, const std::string& name, const std::string& value) {
    return Assoc::add(env, name, value);
}

std::optional<std::string> find(const t& env, const std::string& name) {
    return Assoc::find(env, name);
}

std::string find_exn(const t& env, const std::string& name) {
    return Assoc::find_exn(env, name);
}

bool mem(const t& env, const std::string& name) {
    return Assoc::mem(env, name);
}

t remove(const t& env, const std::string& name) {
    return Assoc::remove(env, name);
}

t import_from_sys(const t& env, const std::string& name, import_options o) {
    if (std::optional<std::string> value = plinth::Plinth_sys::getenv(name)) {
        return add(env, name, *value);
    }
    // Reached only when getenv gave no value at all: a variable that came back as an empty string
    // has already been bound as empty.
    if (o.default_) {
        return add(env, name, *o.default_);
    }
    return env;
}

t append_to_path(const t& env, const std::string& name, const std::string& dir, append_options o) {
    const std::string current = find(env, name).value_or("");
    if (current.empty()) {
        return add(env, name, dir);
    }
    // With "/bin" bound and dir "/opt", Back gives "/bin:/opt" and Front gives "/opt:/bin".
    return add(env, name,
               o.position == path_position::Back ? current + ":" + dir : dir + ":" + current);
}

std::vector<std::string> to_exec_env(const t& env) {
    std::vector<std::string> out;
    out.reserve(env.size());
    for (const auto& [name, value] : env) {
        out.push_back(name + "=" + value);
    }
    return out;
}

t of_exec_env(const std::vector<std::string>& strings) {
    t env;
    env.reserve(strings.size());
    for (const std::string& s : strings) {
        // Pushed directly, not through add, so repeated names all stay, in input order. "A=b=c"
        // becomes the name "A" with the value "b=c".
        env.push_back(plinth::String::lsplit2_exn(s, '='));
    }
    return env;
}

}  // namespace plinth_extended::Environment
