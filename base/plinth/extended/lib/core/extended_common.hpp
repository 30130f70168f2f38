#pragma once

// Running a program's main function, and writing a file in place, by appending, or through
// a temporary file beside it that replaces it.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/plinth/extended/lib/core/file_replace.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"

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

// `f` on a channel writing `file` as the mode says; the channel is closed on every path. The
// atomic modes go through `File_replace::write`: the temporary file (the target's name, six
// hexadecimal digits, ".tmp") is renamed over the target only after `f` returned and the
// channel was closed, so the target is never missing, and after a crash it holds its old
// content or its new one; once this returns, the new content survives a crash. The new file
// keeps an existing target's permission and, for root, its owner; a new target gets 0666
// less the umask. The temporary file is removed on every other path and the target then
// keeps its content.
template <typename F>
auto write_wrap(F&& f, const std::string& file, write_wrap_options o = {})
    -> std::invoke_result_t<F, const plinth::Out_channel::t&> {
    namespace Oc = plinth::Out_channel;
    if (o.mode == write_mode::Overwrite || o.mode == write_mode::Append) {
        return Oc::with_file(file, std::forward<F>(f),
                             {.append = o.mode == write_mode::Append, .perm = 0666});
    }
    return File_replace::write(
        file, std::forward<F>(f),
        {.unless_unchanged = o.mode == write_mode::Atomic_replace_if_changed});
}

}  // namespace plinth_extended::Extended_common
