/*
 * Keeps one mutex-guarded list of names for the process, which `register_` extends and `all`
 * copies out newest first.
 */
#include "base/plinth/lib/core/pretty_printer.hpp"

#include <mutex>

namespace plinth::Pretty_printer {

namespace {
struct registry {
    std::mutex lock;
    std::vector<std::string> names{"Parenlib.Sexp.pp_hum"};  // oldest first
};
registry& the_registry() {
    // Built on first use, so `register_` also works during static initialization.
    static registry r;
    return r;
}
}  // namespace

void register_(std::string name) {
    registry& r = the_registry();
    std::lock_guard guard(r.lock);
    r.names.push_back(std::move(name));
}

std::vector<std::string> all() {
    registry& r = the_registry();
    std::lock_guard guard(r.lock);
    return {r.names.rbegin(), r.names.rend()};
}

}  // namespace plinth::Pretty_printer
