#pragma once

// Running a program to completion in the calling thread: its standard input fed from a
// string, each chunk of its output handed to callbacks as it arrives, the last bytes of each
// stream kept, an optional time-out; and stopping a process politely, then by force.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/signal.hpp"
#include "base/plinth/lib/os/process/unix_create_process.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Process {

// How a run ended.
namespace Status {
struct Exited {
    int64_t code;
    bool operator==(const Exited&) const = default;
};
struct Signaled {
    plinth::Signal::t signal;
    bool operator==(const Signaled&) const = default;
};
// The time the program had run when the runner gave up.
struct Timeout {
    plinth::Span::t span;
    bool operator==(const Timeout&) const = default;
};
using t = std::variant<Exited, Signaled, Timeout>;
// "exited with code 3", "died after receiving sigkill (signal number 9)",
// "Timed out (ran for 501.2ms)".
std::string to_string(const t& s);
// (Exited 3), (Signaled sigkill), (Timeout 501.2ms).
parenlib::Sexp::t sexp_of_t(const t& s);
}  // namespace Status

namespace Run_result {
struct t {
    Status::t status;
    std::string stdout_tail;
    std::string stderr_tail;
    bool operator==(const t&) const = default;
};
}  // namespace Run_result

// The last `size` bytes that went through it.
namespace Tail_buffer {
struct t {
    std::string buf;
    int64_t size;
    bool full = false;
    // Where the next byte goes.
    int64_t pos = 0;
};
t create(int64_t size);
void add(t& tail, std::string_view chunk);
// The bytes kept, oldest first, after "..." once `size` bytes or more went through.
std::string contents(const t& tail);
}  // namespace Tail_buffer

// A chunk of output; it points into the runner's read buffer, which the next read overwrites.
using chunk_callback = std::function<void(std::string_view chunk)>;

struct run_options {
    // None: no limit.
    std::optional<plinth::Span::t> timeout = std::nullopt;
    bool use_extra_path = true;
    std::optional<std::string> working_dir = std::nullopt;
    std::optional<int64_t> setuid = std::nullopt;
    std::optional<int64_t> setgid = std::nullopt;
    plinth::Plinth_unix::env env = plinth::Plinth_unix::Env::Extend{};
    std::string input = {};
    // Leave the child's stdin open once the input is written, until the run ends.
    bool keep_open = false;
    chunk_callback stdoutf = nullptr;
    chunk_callback stderrf = nullptr;
    int64_t tail_len = 2048;
};
// Runs `prog` (made absolute, or searched, by `Shell_base::path_expand`) with `args` and
// returns how it ended with the tails of its output. The child is reaped before `run`
// returns or raises. An exception from a callback stops the child (`kill`) and reaches the
// caller. While the run lasts, SIGPIPE is blocked in the calling thread only; one raised by
// a write to a child that closed its stdin is taken before the mask is restored.
Run_result::t run(const std::string& prog, const std::vector<std::string>& args,
                  run_options o = {});

struct kill_options {
    // The caller is the parent and reaps the process while waiting.
    bool is_child = false;
    plinth::Span::t wait_for = 2.0;
    plinth::Signal::t signal = plinth::Signal::sigterm;
};
// Sends `signal`, waits up to `wait_for` for the process to go, then sends SIGKILL and waits
// as long again. Failure "Process.kill failed to kill PID (or the process wasn't collected by
// its parent)" when it is still there.
void kill(plinth::Pid::t pid, kill_options o = {});

}  // namespace plinth_extended::Process
