#pragma once

// Tests that start programs run in a forked child of the test binary, so that its children,
// descriptors and signal state never touch the binary's: the child answers a text, which the
// test compares.

#include <cerrno>
#include <exception>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/syscalls/test/exit_child_support.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth_extended::test {

// The exception in flight, on one line: "Failure: M", "Unix_error ENOENT CALL", else its
// machine form.
inline std::string current_exception_text() {
    try {
        throw;
    } catch (const parenlib::Failure& e) {
        return "Failure: " + e.message();
    } catch (const plinth::Plinth_unix::Unix_error& e) {
        return std::string("Unix_error ") + plinth::Plinth_unix::error_of(e).name() + " " +
               e.function();
    } catch (...) {
        return parenlib::Sexp::to_string_mach(
            parenlib::Conv::sexp_of_exn(std::current_exception()));
    }
}

// Runs `body` in a forked child and answers its text, or "raised E" for an exception; " [child
// left]" is added when the child still has a child of its own afterwards.
inline std::string in_child(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == -1) {
        return "pipe failed";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string text;
        try {
            text = body();
        } catch (...) {
            text = "raised " + current_exception_text();
        }
        if (::waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD) {
            text += " [child left]";
        }
        for (size_t done = 0; done < text.size();) {
            const ssize_t r = ::write(fds[1], text.data() + done, text.size() - done);
            if (r <= 0) {
                ::_exit(3);
            }
            done += static_cast<size_t>(r);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text = read_to_end(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        text += " [test child ended abnormally]";
    }
    return text;
}

}  // namespace plinth_extended::test
