#pragma once

// Process-level services that need no descriptor: environment variables, file tests with a
// third answer for what the system cannot decide, removing and renaming files, shell commands,
// the working directory and directory listings. Failures of the single-call services raise
// Sys_error.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/lib/numbers/word_size.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/sexp/conv/exn_magic.hpp"

namespace plinth::Plinth_sys {

std::optional<std::string> getenv(const std::string& name);
// Failure "Sys.getenv_exn: environment variable NAME is not set".
std::string getenv_exn(const std::string& name);

enum class answer { Yes, No, Unknown };
struct stat_options {
    bool follow_symlinks = true;
};
// `f` of the status; false when the path or a directory on it is missing. Other failures
// raise `Unix_error` "stat" or "lstat" with the path.
bool stat_check_exn(const std::function<bool(const Plinth_unix::stats&)>& f,
                    const std::string& path, stat_options o = {});
// As `stat_check_exn`; EACCES and ELOOP answer Unknown.
answer stat_check(const std::function<bool(const Plinth_unix::stats&)>& f, const std::string& path,
                  stat_options o = {});
answer file_exists(const std::string& path, stat_options o = {});
bool file_exists_exn(const std::string& path, stat_options o = {});
answer is_directory(const std::string& path, stat_options o = {});
bool is_directory_exn(const std::string& path, stat_options o = {});
answer is_file(const std::string& path, stat_options o = {});
bool is_file_exn(const std::string& path, stat_options o = {});

void remove(const std::string& path);
void rename(const std::string& old_path, const std::string& new_path);
void chdir(const std::string& path);
std::string getcwd();
// The entries without "." and "..", in the system's order.
std::vector<std::string> readdir(const std::string& path);
std::vector<std::string> ls_dir(const std::string& path);
template <typename A, typename F>
A fold_dir(const std::string& path, A init, F&& f) {
    for (const std::string& name : readdir(path)) {
        init = f(std::move(init), name);
    }
    return init;
}

// The command's exit status through the shell, 255 when a signal killed it.
int64_t command(const std::string& text);
class Command_failed_with_status
    : public parenlib::Exn_magic::exn<Command_failed_with_status, int64_t, std::string> {
    using exn::exn;
};
// Command_failed_with_status for a status other than 0.
void command_exn(const std::string& text);

// The command-line words of the process, the program path first, as the system holds them.
const std::vector<std::string>& argv();
// The path of the running program, as the system resolves it.
const std::string& executable_name();
// Whether the program runs under an interactive interpreter: false, unless a caller sets it.
extern std::atomic<bool> interactive;
inline constexpr std::string_view os_type = "Unix";
// Bits in a machine word.
inline int64_t word_size() {
    return Word_size::num_bits(Word_size::current);
}
// The version text of the runtime under the program, a constant of the build.
inline constexpr std::string_view runtime_version = "1";
// Flushes standard output and standard error, then ends the process with `status`; once
// another thread is ending the process, waits for that end instead (`Process_exit`).
[[noreturn]] void exit(int status);
// The user interrupted the program.
using Break = parenlib::Sys::Break;

enum class execution_mode_t { Native, Bytecode };
inline execution_mode_t execution_mode() {
    return execution_mode_t::Native;
}

namespace detail {
void register_exceptions();
}  // namespace detail

}  // namespace plinth::Plinth_sys
