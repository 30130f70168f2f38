/*
 * Gives each test a directory of its own and turns the system error a callable raises into text,
 * in this process or in a forked child that sends it back through a pipe.
 */
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"

#include <atomic>
#include <cstdlib>

#include <fcntl.h>
#include <sys/wait.h>

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::test {

void Scratch_dir::SetUp() {
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once, the counter the fixtures within one.
    dir_ = ::testing::TempDir() + "plinth_unix." + std::to_string(::getpid()) + "." +
           std::to_string(counter++);
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
}

void Scratch_dir::TearDown() {
    // Owner permissions come back first, since rm cannot empty a directory that a test left
    // unwritable.
    EXPECT_EQ(std::system(("chmod -R u+rwx '" + dir_ + "' && rm -rf '" + dir_ + "'").c_str()), 0);
}

std::string unix_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Plinth_unix::Unix_error& e) {
        return parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e));
    } catch (const std::exception&) {
        return "other exception: " + Exn::to_string(std::current_exception());
    }
    return "no exception";
}

std::string unix_error_in_child(const std::function<void()>& f) {
    // Close-on-exec: a child that execs leaves the parent with end-of-file.
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) == -1) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string text = unix_error_of(f);
        [[maybe_unused]] const ssize_t n = ::write(answer[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(answer[1]);
    std::string text;
    char buf[4096];
    // End-of-file needs the write end closed in both processes. Reading comes before waiting, or a
    // child blocked on a full pipe would never end.
    for (ssize_t n; (n = ::read(answer[0], buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(answer[0]);
    // After a failed fork, waitpid(-1) would wait for some unrelated child.
    if (child != -1) {
        ::waitpid(child, nullptr, 0);
    }
    return text.empty() ? "no answer" : text;
}

}  // namespace plinth::test
