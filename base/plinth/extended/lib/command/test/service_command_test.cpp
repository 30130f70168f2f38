/*
 * Starts a real daemon program as child processes and checks its start, stop, restart and status
 * commands under two command frameworks. The fixture spawns a command, polls until it has been
 * reaped, and then reads its exit status and output files. Daemon bodies are followed through
 * files in a scratch directory: "ran" lists their process ids, "svc.lock" names the holder, and
 * creating "quit" makes a body return. All waiting goes through one polling loop that also reaps
 * children, so a process's end is looked up in the fixture's map and not waited for directly.
 */
#include "base/plinth/extended/lib/command/service_command.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"

extern char** environ;

namespace plinth_extended::Service_command {
namespace {

// The daemon program under either command framework.
enum class svc_framework { Base, Older };

struct svc_result {
    int status = -1;  // as waitpid reports it
    std::string out;
    std::string err;
    // Gives -1 for a process killed by a signal. The initial status of -1 also yields -1, since
    // its low bits don't read as a normal exit.
    int code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// A file that doesn't exist reads as an empty string, which lets the polling code ask for files
// before a daemon has written them.
std::string svc_read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the daemon program's service commands in a directory of its own. The test process is
// the subreaper of every process it starts, so detached daemons become its children: it reaps
// them while it waits (a zombie would still answer the existence test) and keeps how each
// ended.
class ServiceCommandBase : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

    void TearDown() override {
        // Detached daemons are not in started_, so their ids are taken from the "ran" files of
        // both directories.
        std::vector<pid_t> leftovers = started_;
        for (const test::Temp_tree* d : {&dir, &dir2}) {
            for (pid_t p : ran(*d)) {
                leftovers.push_back(p);
            }
        }
        for (pid_t p : leftovers) {
            // A reaped id may already belong to an unrelated process, so it must not be signalled.
            if (!reaped_.contains(p)) {
                ::kill(p, SIGKILL);
            }
        }
        // The subreaper role is given up after this wait, because killed daemons would otherwise
        // go to another parent and not be reaped here.
        wait_until([&] {
            for (pid_t p : leftovers) {
                if (!reaped_.contains(p) && ::kill(p, 0) == 0) {
                    return false;
                }
            }
            return true;
        });
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // Reaps every ended child, keeping its status.
    void reap() {
        int st = 0;
        // The loop ends on 0, when children remain but none has ended, and on -1, when there are
        // none. It takes any child, so a later waitpid for one particular id would find nothing.
        for (pid_t p; (p = ::waitpid(-1, &st, WNOHANG)) > 0;) {
            reaped_[p] = st;
        }
    }

    // Polls `done` with a generous deadline, reaping meanwhile.
    bool wait_until(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        for (;;) {
            // Reaping comes before the test, so that `done` can rely on an up-to-date reaped_.
            reap();
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Starts the program on `words` for the service in `d`; standard output and error go to
    // files of their own.
    pid_t spawn(const std::vector<std::string>& words, bool ignore_term, svc_framework fw,
                const test::Temp_tree& d) {
        // The counter gives each run its own output files, so several commands can run at once in
        // one directory.
        int n = runs_++;
        std::string out = d.path("cmd" + std::to_string(n) + ".out");
        std::string err = d.path("cmd" + std::to_string(n) + ".err");
        // The toy's settings come ahead of the inherited variables, so a lookup that stops at the
        // first match finds these.
        std::vector<std::string> env{"SERVICE_TOY_DIR=" + d.dir()};
        if (fw == svc_framework::Older) {
            env.push_back("SERVICE_TOY_OLD=1");
        }
        if (ignore_term) {
            env.push_back("SERVICE_TOY_IGNORE_TERM=1");
        }
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        std::vector<std::string> args{SERVICE_TOY_PATH};
        args.insert(args.end(), words.begin(), words.end());
        // These arrays point into the strings of args and env, which must not grow or move from
        // here until the exec.
        std::vector<char*> argv;
        std::vector<char*> envp;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        // Everything that allocates is done before the fork, leaving the child a few system calls.
        // It leaves through _exit, so buffers copied from the test process are not flushed twice;
        // 127 means the exec failed.
        pid_t child = ::fork();
        if (child == 0) {
            int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(o, STDOUT_FILENO);
            ::dup2(e, STDERR_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        started_.push_back(child);
        // Kept by process id, so a test can read the files again after the command has finished.
        outputs_[child] = {out, err};
        return child;
    }

    pid_t spawn(const std::vector<std::string>& words, bool ignore_term = false) {
        return spawn(words, ignore_term, fw_, dir);
    }

    svc_result finish(pid_t child) {
        EXPECT_TRUE(wait_until([&] { return reaped_.contains(child); })) << "still running";
        svc_result r;
        // The lookup comes first because operator[] would insert a 0 for an unknown id, making it
        // look like a clean exit.
        r.status = reaped_.contains(child) ? reaped_[child] : -1;
        // This is the output so far: a daemon left behind by the command may still write to the
        // same file.
        r.out = svc_read(outputs_[child].first);
        r.err = svc_read(outputs_[child].second);
        return r;
    }

    svc_result run(const std::vector<std::string>& words, bool ignore_term = false) {
        return finish(spawn(words, ignore_term));
    }

    // The process ids of the daemon bodies that ran, in order.
    static std::vector<pid_t> ran(const test::Temp_tree& d) {
        std::vector<pid_t> pids;
        std::istringstream in(svc_read(d.path("ran")));
        for (pid_t p; in >> p;) {
            pids.push_back(p);
        }
        return pids;
    }
    std::vector<pid_t> ran() const { return ran(dir); }

    // Waits until `n` bodies have run in `d` and the last one holds the lock; returns its pid.
    pid_t wait_for_body(size_t n, const test::Temp_tree& d) {
        // The file is read again at every call. The count is compared first, so back() is not
        // called on an empty list as long as n is at least 1.
        auto pids = [&] { return ran(d); };
        EXPECT_TRUE(wait_until([&] {
            return pids().size() == n &&
                   svc_read(d.path("svc.lock")) == std::to_string(pids().back()) + "\n";
        })) << "no daemon body";
        return pids().size() == n ? pids().back() : -1;
    }
    pid_t wait_for_body(size_t n) { return wait_for_body(n, dir); }

    bool alive(pid_t p) {
        // An ended child that has not been reaped still answers signal 0, so it is collected
        // first.
        reap();
        return !reaped_.contains(p) && ::kill(p, 0) == 0;
    }

    // How a reaped daemon ended: the signal that killed it, or 0.
    int killed_by(pid_t p) {
        EXPECT_TRUE(wait_until([&] { return reaped_.contains(p); })) << "not reaped";
        // A result of 0 covers a normal exit with any code, so a test that cares about the code
        // has to look in reaped_ as well.
        return reaped_.contains(p) && WIFSIGNALED(reaped_[p]) ? WTERMSIG(reaped_[p]) : 0;
    }

    std::string lock() const { return dir.path("svc.lock"); }
    bool older() const { return fw_ == svc_framework::Older; }

    // Fixtures without a parameter stay with this default.
    svc_framework fw_ = svc_framework::Base;
    test::Temp_tree dir;
    // A second directory lets two services run side by side without sharing a lock file.
    test::Temp_tree dir2;
    std::map<pid_t, int> reaped_;
    std::vector<pid_t> started_;
    std::map<pid_t, std::pair<std::string, std::string>> outputs_;
    int runs_ = 0;
};

class ServiceCommand : public ServiceCommandBase,
                       public testing::WithParamInterface<svc_framework> {
protected:
    void SetUp() override {
        ServiceCommandBase::SetUp();
        fw_ = GetParam();
    }
};

TEST_P(ServiceCommand, StartStatusStopRestart) {
    svc_result r = run({"status"});
    EXPECT_EQ(r.code(), 0);
    EXPECT_EQ(r.out, "svc is not running\n");

    r = run({"start"});
    EXPECT_EQ(r.code(), 0);
    EXPECT_EQ(r.err, "");
    // The start command may return before the detached body has written its files, so the test
    // waits for them.
    pid_t first = wait_for_body(1);

    r = run({"status"});
    EXPECT_EQ(r.out, "svc is running with pid " + std::to_string(first) + "\n");

    // A second start leaves the running daemon and its lock file alone.
    r = run({"start"});
    // The frameworks differ here: the older one succeeds silently, the other reports the held lock
    // and exits with 1.
    if (older()) {
        EXPECT_EQ(r.code(), 0);
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_EQ(r.code(), 1);
        EXPECT_EQ(r.err, "lock file already held for svc. refusing to start.\n");
    }
    EXPECT_EQ(r.out, "");
    // The unchanged list shows that the second start ran no body.
    EXPECT_EQ(ran(), std::vector<pid_t>{first});
    EXPECT_EQ(svc_read(lock()), std::to_string(first) + "\n");
    EXPECT_TRUE(alive(first));

    r = run({"stop"});
    EXPECT_EQ(r.code(), 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(killed_by(first), SIGTERM);

    // Killed by a signal, the daemon leaves its file behind, unlocked.
    r = run({"status"});
    EXPECT_EQ(r.out, "svc is not running\n");
    r = run({"stop"});
    EXPECT_EQ(r.code(), 1);
    EXPECT_EQ(r.err, "svc was not running\n");

    r = run({"restart"});
    EXPECT_EQ(r.code(), 0);
    // Restart reports that there was nothing to stop, but still starts the service and exits with
    // 0.
    EXPECT_EQ(r.err, "svc was not running\n");
    pid_t second = wait_for_body(2);

    r = run({"restart"});
    EXPECT_EQ(r.code(), 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(killed_by(second), SIGTERM);
    pid_t third = wait_for_body(3);

    r = run({"restart", "-kill"});
    EXPECT_EQ(r.code(), 0);
    EXPECT_EQ(killed_by(third), SIGKILL);
    pid_t fourth = wait_for_body(4);

    r = run({"stop", "-kill"});
    EXPECT_EQ(r.code(), 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(killed_by(fourth), SIGKILL);
}

TEST_P(ServiceCommand, LockFileNamingAnotherProcess) {
    EXPECT_EQ(run({"start"}).code(), 0);
    pid_t daemon = wait_for_body(1);
    pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    // Once reaped, the process no longer answers an existence test, so its id stands for a process
    // that is gone.
    EXPECT_TRUE(wait_until([&] { return reaped_.contains(gone); }));
    // A live process that has nothing to do with the service; it sleeps far longer than the test
    // needs and is killed in teardown.
    pid_t other = ::fork();
    if (other == 0) {
        ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    started_.push_back(other);

    // The file rewritten in place; the daemon keeps its lock.
    auto rewrite = [&](pid_t p) { std::ofstream(lock()) << p << "\n"; };
    rewrite(gone);
    svc_result r = run({"status"});
    EXPECT_EQ(r.out, "svc is not running, even though we saw pid " + std::to_string(gone) +
                         " in its lockfile\n");
    r = run({"stop"});
    EXPECT_EQ(r.code(), 1);
    EXPECT_EQ(r.err, "svc was not running\n");

    // The named process now exists but doesn't hold the lock, so stop has to leave it alone, even
    // with -kill.
    rewrite(other);
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"stop"}, {"stop", "-kill"}}) {
        r = run(words);
        EXPECT_EQ(r.code(), 1);
        EXPECT_EQ(r.err, "svc was not running\n");
    }
    // Restart goes on to start, which finds the lock held.
    r = run({"restart", "-kill"});
    EXPECT_EQ(r.code(), older() ? 0 : 1);
    EXPECT_EQ(r.err, older() ? "svc was not running\n"
                             : "svc was not running\nlock file already held for svc. refusing to "
                               "start.\n");
    EXPECT_TRUE(alive(other));
    EXPECT_TRUE(alive(daemon));
    EXPECT_EQ(ran(), std::vector<pid_t>{daemon});

    // With the holder's own id back in the file, stop works again.
    rewrite(daemon);
    EXPECT_EQ(run({"stop"}).code(), 0);
    EXPECT_EQ(killed_by(daemon), SIGTERM);
    EXPECT_TRUE(alive(other));
}

TEST_P(ServiceCommand, LockFileRemovedWhenTheBodyReturns) {
    // Uses spawn rather than run to keep the command's process id, which is the key to its output
    // file at the end.
    pid_t start = spawn({"start"});
    svc_result r = finish(start);
    EXPECT_EQ(r.code(), 0);
    pid_t daemon = wait_for_body(1);
    std::ofstream(dir.path("quit")) << "";
    EXPECT_EQ(killed_by(daemon), 0);
    // killed_by has shown that no signal was involved; a raw status of 0 adds that the exit code
    // was 0.
    EXPECT_EQ(reaped_[daemon], 0);
    EXPECT_FALSE(std::filesystem::exists(lock()));
    // The detached daemon kept the start command's output file.
    EXPECT_EQ(svc_read(outputs_[start].first), older() ? "" : "removing lockfile\n");
}

// Runs each test of the suite once per framework and puts the framework's name into the test name.
INSTANTIATE_TEST_SUITE_P(Frameworks, ServiceCommand,
                         testing::Values(svc_framework::Base, svc_framework::Older),
                         [](const auto& info) {
                             return info.param == svc_framework::Base ? std::string("Base")
                                                                      : std::string("Older");
                         });

// The older framework has no foreground mode.
class ServiceCommandForeground : public ServiceCommandBase {};

TEST_F(ServiceCommandForeground, RunsTheBodyInTheCallingProcess) {
    // Not run(), which would wait for a command that stays until its body returns.
    pid_t fg = spawn({"start", "-foreground"});
    EXPECT_EQ(wait_for_body(1), fg);
    EXPECT_TRUE(alive(fg));
    EXPECT_EQ(run({"status"}).out, "svc is running with pid " + std::to_string(fg) + "\n");
    std::ofstream(dir.path("quit")) << "";
    svc_result r = finish(fg);
    EXPECT_EQ(r.code(), 0);
    EXPECT_EQ(r.out, "removing lockfile\n");
    EXPECT_FALSE(std::filesystem::exists(lock()));
}

// Both frameworks at once, so that the ten seconds are waited only once.
class ServiceCommandGiveUp : public ServiceCommandBase {};

TEST_F(ServiceCommandGiveUp, DaemonIgnoringSigtermOutlivesStop) {
    const std::pair<svc_framework, const test::Temp_tree*> services[] = {
        {svc_framework::Base, &dir}, {svc_framework::Older, &dir2}};
    std::vector<pid_t> daemons;
    for (const auto& [fw, d] : services) {
        // The true makes this daemon ignore SIGTERM; the stop commands below are spawned without
        // it.
        EXPECT_EQ(finish(spawn({"start"}, true, fw, *d)).code(), 0);
        daemons.push_back(wait_for_body(1, *d));
    }
    std::vector<pid_t> stops;
    for (const auto& [fw, d] : services) {
        // Both commands are started before either is waited for, so their ten seconds overlap.
        // Using restart for the older framework also shows that it gives up when the stopping half
        // fails.
        stops.push_back(spawn({fw == svc_framework::Base ? "stop" : "restart"}, false, fw, *d));
    }
    for (size_t i = 0; i < stops.size(); ++i) {
        svc_result r = finish(stops[i]);
        EXPECT_EQ(r.code(), 1);
        EXPECT_EQ(r.err, "failed to observe svc die after 10s\n");
        // Giving up doesn't escalate: without -kill the daemon is left running.
        EXPECT_TRUE(alive(daemons[i]));
    }
    // SIGKILL can't be ignored, so the same daemons now end.
    for (size_t i = 0; i < stops.size(); ++i) {
        EXPECT_EQ(
            finish(spawn({"stop", "-kill"}, false, services[i].first, *services[i].second)).code(),
            0);
        EXPECT_EQ(killed_by(daemons[i]), SIGKILL);
    }
}

}  // namespace
}  // namespace plinth_extended::Service_command
