/*
 * Validates a description's version range and maps a version to its index in the five-slot table.
 */
#include "concurrency/extra/typed/versioned_typed_tcp_version_list.hpp"

namespace nimbic::Versioned_typed_tcp::Version_list::detail {

void check_versions(const Versions5& v) {
    if (!(v.oldest_version <= v.production_version)) {
        throw parenlib::Assert_failure("versioned_typed_tcp", __LINE__, 4);
    }
    if (!(v.production_version <= v.newest_version)) {
        throw parenlib::Assert_failure("versioned_typed_tcp", __LINE__, 4);
    }
    // Compared as a distance so that no sum overflows.
    std::optional<size_t> newest = slot(v.oldest_version, v.newest_version);
    if (!newest) {
        throw parenlib::Assert_failure("versioned_typed_tcp", __LINE__, 4);
    }
}

std::optional<size_t> slot(Version::t oldest, Version::t v) {
    int64_t index = 0;
    // The builtin catches a difference too large for 64 bits, which could otherwise wrap into a
    // valid index. With oldest 3, version 7 gives slot 4, while 2 and 8 give none.
    if (__builtin_sub_overflow(Version::to_int(v), Version::to_int(oldest), &index) || index < 0 ||
        index > 4) {
        return std::nullopt;
    }
    return static_cast<size_t>(index);
}

std::exception_ptr index_out_of_bounds() {
    // Built without throwing, because `lookup` returns it inside an `Error` result.
    return std::make_exception_ptr(parenlib::Invalid_argument("index out of bounds"));
}

}  // namespace nimbic::Versioned_typed_tcp::Version_list::detail
