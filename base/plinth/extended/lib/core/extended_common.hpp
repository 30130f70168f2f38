#pragma once

// Running a program's main function, and writing a file in place, by appending, or through
// a temporary file beside it that replaces it.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/out_channel.hpp"

namespace plinth_extended::Extended_common {

// Calls `f`, then ends the process with status 0. An exception escaping `f` is written on
// standard error as "Uncaught exception:\n<Extended_exn::to_string>\n", followed by the
// backtrace it recorded when backtrace recording is on, and the process ends with status 1.
[[noreturn]] void run_main(const std::function<void()>& f);

enum class write_mode {
    // Truncate or create, permission 0o666 less the umask.
    Overwrite,
    // Write at the end, creating a missing file the same way.
    Append,
    // Write a temporary file beside the target and rename it over the target.
    Atomic_replace,
    // As `Atomic_replace`, only when the new content differs from the target's byte for byte
    // (symbolic links by their targets); otherwise the target is left as it was.
    Atomic_replace_if_changed,
};

struct write_wrap_options {
    write_mode mode = write_mode::Overwrite;
};

// `f` on a channel writing `file` as the mode says; the channel is closed on every path. In
// the atomic modes the temporary file (the target's name, six hexadecimal digits, ".tmp") is
// renamed over the target only after `f` returned and the channel was flushed and closed, so
// the target is never missing; the temporary file is removed on every other path and the
// target then keeps its content.
template <typename F>
auto write_wrap(F&& f, const std::string& file, write_wrap_options o = {})
    -> std::invoke_result_t<F, const plinth::Out_channel::t&>;

// ---- implementation ----

namespace detail {
// A fresh temporary file in `file`'s directory, open for writing.
std::pair<std::string, plinth::Out_channel::t> open_temp_beside(const std::string& file);
// Renames `temp` over `file` unless the mode asks for a change and there is none; whether it
// did.
bool replace(const std::string& temp, const std::string& file, write_mode mode);
void remove_temp(const std::string& temp);
}  // namespace detail

template <typename F>
auto write_wrap(F&& f, const std::string& file, write_wrap_options o)
    -> std::invoke_result_t<F, const plinth::Out_channel::t&> {
    using R = std::invoke_result_t<F, const plinth::Out_channel::t&>;
    namespace Oc = plinth::Out_channel;
    if (o.mode == write_mode::Overwrite || o.mode == write_mode::Append) {
        return Oc::with_file(file, std::forward<F>(f),
                             {.append = o.mode == write_mode::Append, .perm = 0666});
    }
    auto created = detail::open_temp_beside(file);
    const Oc::t& channel = created.second;
    bool replaced = false;
    auto write_then_replace = [&](const std::string& tmp) -> R {
        auto close = [](const Oc::t& c) { Oc::close(c); };
        if constexpr (std::is_void_v<R>) {
            plinth::Exn::protectx(f, channel, close);
            replaced = detail::replace(tmp, file, o.mode);
        } else {
            R r = plinth::Exn::protectx(f, channel, close);
            replaced = detail::replace(tmp, file, o.mode);
            return r;
        }
    };
    return plinth::Exn::protectx(write_then_replace, created.first, [&](const std::string& tmp) {
        if (!replaced) {
            detail::remove_temp(tmp);
        }
    });
}

}  // namespace plinth_extended::Extended_common
