#include "curses_toolkit/terminal_output.hpp"

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "base/sexp/core/exception.hpp"
#include "concurrency/unix/scheduler/in_thread.hpp"

namespace tolvar_curses::Terminal_output {

namespace {

// The bytes on their way; the pool thread holds the lock while it writes them, so that a
// release waits for that write.
struct Outgoing {
    std::mutex lock;
    std::string bytes;
};

struct State {
    // Curses' descriptor, a copy of it on the terminal, and the memory file it points at
    // while captured.
    int fd = -1;
    int terminal = -1;
    int memory = -1;
    bool captured = false;
    bool writing = false;
    std::shared_ptr<Outgoing> outgoing = std::make_shared<Outgoing>();
};

// Never destroyed: the terminal is released at exit, after static objects may be gone.
State& state() {
    static State* s = new State;
    return *s;
}

// Gives up at an error: the terminal is gone.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Everything kept so far; the memory file starts over empty.
std::string take() {
    State& s = state();
    off_t size = lseek(s.memory, 0, SEEK_END);
    if (size <= 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ssize_t got = pread(s.memory, bytes.data(), bytes.size(), 0);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    (void)!ftruncate(s.memory, 0);
    lseek(s.memory, 0, SEEK_SET);
    return bytes;
}

}  // namespace

void capture(int fd) {
    State& s = state();
    if (s.captured) {
        return;
    }
    if (s.memory < 0) {
        int terminal = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        int memory = memfd_create("terminal output", MFD_CLOEXEC);
        if (terminal < 0 || memory < 0) {
            if (terminal >= 0) {
                close(terminal);
            }
            throw parenlib::Failure("Curses.start terminal output");
        }
        s.fd = fd;
        s.terminal = terminal;
        s.memory = memory;
    }
    dup3(s.memory, s.fd, O_CLOEXEC);
    s.captured = true;
}

void release() {
    State& s = state();
    if (!s.captured) {
        return;
    }
    std::string rest = take();
    {
        std::lock_guard<std::mutex> l(s.outgoing->lock);
        write_all(s.terminal, s.outgoing->bytes);
        s.outgoing->bytes.clear();
        write_all(s.terminal, rest);
    }
    dup3(s.terminal, s.fd, O_CLOEXEC);
    s.captured = false;
}

bool writing() {
    return state().writing;
}

void send(std::function<void()> written) {
    State& s = state();
    if (!s.captured || s.writing) {
        return;
    }
    std::string bytes = take();
    if (bytes.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> l(s.outgoing->lock);
        s.outgoing->bytes = std::move(bytes);
    }
    s.writing = true;
    nimbic::Deferred::upon(nimbic::In_thread::run([out = s.outgoing, terminal = s.terminal] {
                               std::lock_guard<std::mutex> l(out->lock);
                               write_all(terminal, out->bytes);
                               out->bytes.clear();
                               return plinth::unit{};
                           }),
                           [written = std::move(written)](const plinth::unit&) {
                               state().writing = false;
                               written();
                           });
}

}  // namespace tolvar_curses::Terminal_output
