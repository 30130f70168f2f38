#pragma once

// Running a function with heap compaction switched off. There is no collector here, so the
// setting is only the plain state of `Plinth_gc`: it is set and restored all the same, for
// those who read it.

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/system/plinth_gc.hpp"

namespace plinth_extended::Extended_gc {

// The `max_overhead` at which a collector never compacts.
inline constexpr int64_t never_compact = 1000000;

struct without_compactions_options {
    // Passed to `Plinth_gc::tune`: called with each change of the setting.
    std::function<void(const std::string&)> logger = nullptr;
};

// `f(x)` with `max_overhead` at `never_compact`; the value read before is put back on every
// path, also when setting it fails. A nested call restores what the enclosing one set.
template <typename F, typename X>
auto without_compactions(F&& f, X&& x, without_compactions_options o = {})
    -> std::invoke_result_t<F, std::remove_reference_t<X>&> {
    const int64_t before = plinth::Plinth_gc::get().max_overhead;
    return plinth::Exn::protectx(
        [&](std::remove_reference_t<X>& arg) -> decltype(auto) {
            plinth::Plinth_gc::tune({.logger = o.logger, .max_overhead = never_compact});
            return std::invoke(f, arg);
        },
        x,
        [&](std::remove_reference_t<X>&) {
            plinth::Plinth_gc::tune({.logger = o.logger, .max_overhead = before});
        });
}

}  // namespace plinth_extended::Extended_gc
