/*
 * Passes the base library's file-system calls to the job layer as unnamed jobs and hands their
 * results back as deferred values. One function adds logic of its own: the wait for a path, which
 * alternates the existence test with a pause until the test says yes. No state is kept between
 * calls.
 */
#include "concurrency/unix/syscalls/unix_file_tests.hpp"

#include <variant>

#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"
#include "concurrency/unix/syscalls/unix_syscall_jobs.hpp"

namespace nimbic::Nimbic_sys {

namespace Sys = plinth::Plinth_sys;

using Unix_syscalls::Jobs::unnamed;
using Unix_syscalls::Jobs::unnamed_unit;

Deferred::t<answer> file_exists(const std::string& path) {
    return unnamed([](const std::string& p) { return Sys::file_exists(p); }, path);
}

Deferred::t<bool> file_exists_exn(const std::string& path) {
    return unnamed([](const std::string& p) { return Sys::file_exists_exn(p); }, path);
}

Deferred::t<unit> when_file_exists(const std::string& path, when_file_exists_options o) {
    using step = Deferred::repeat_or_finished<unit, unit>;
    // No value is carried from round to round; each step only says repeat or finished. The pause
    // starts after an answer, so with the default 0.5 and quick checks, a path made 1.2 seconds in
    // is seen at about 1.5, on the fourth check.
    return Deferred::repeat_until_finished<unit, unit>(unit{}, [path, o](unit) {
        return Deferred::bind(file_exists(path), [path, o](answer a) -> Deferred::t<step> {
            switch (a) {
            case answer::Yes:
                return Deferred::return_(step(Deferred::Finished<unit>{unit{}}));
            case answer::No:
                return Deferred::map(Clock::after(o.poll_delay),
                                     [](unit) { return step(Deferred::Repeat<unit>{unit{}}); });
            case answer::Unknown:
                break;
            }
            // Only Unknown gets here. The raise ends the loop instead of polling again, and as no
            // step is returned below, it must leave by throwing.
            Sexp_failure::raise("when_file_exists can not check file", parenlib::Sexp::atom(path));
        });
    });
}

Deferred::t<answer> is_directory(const std::string& path) {
    return unnamed([](const std::string& p) { return Sys::is_directory(p); }, path);
}

Deferred::t<answer> is_file(const std::string& path) {
    return unnamed([](const std::string& p) { return Sys::is_file(p); }, path);
}

Deferred::t<unit> remove(const std::string& path) {
    return unnamed_unit(Sys::remove, path);
}

Deferred::t<unit> rename(const std::string& old_path, const std::string& new_path) {
    return unnamed_unit(Sys::rename, old_path, new_path);
}

Deferred::t<int64_t> command(const std::string& text) {
    return unnamed(Sys::command, text);
}

Deferred::t<unit> chdir(const std::string& path) {
    return unnamed_unit(Sys::chdir, path);
}

Deferred::t<std::string> getcwd() {
    return unnamed(Sys::getcwd);
}

Deferred::t<std::vector<std::string>> readdir(const std::string& path) {
    return unnamed(Sys::readdir, path);
}

}  // namespace nimbic::Nimbic_sys
