#include "base/plinth/lib/utility/stable_containers.hpp"

#include <string_view>

namespace plinth::Stable_containers {

namespace {
// The generation of the runtime whose generic hash the hash-based forms follow; this system
// has only the first.
constexpr std::string_view runtime_version = "1";
}  // namespace

hash_version_t hash_version() {
    return runtime_version < std::string_view("4") ? hash_version_t::Hash_v1
                                                   : hash_version_t::Hash_v2;
}

}  // namespace plinth::Stable_containers
