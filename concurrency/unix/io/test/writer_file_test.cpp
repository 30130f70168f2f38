/*
 * Exercises opening, saving and atomically replacing files through the writer, using real files in
 * a temporary directory. Each entry of the scenario table returns a deferred bool, and the one
 * test at the end runs every entry in its own child process, which turns the bool into an exit
 * status. Separate processes matter because scenarios change the umask, signal handling and
 * file-size limit, which are process-wide. The helpers at the top prepare files and observe modes,
 * directory entries, open descriptors and inotify events.
 */
#include "concurrency/unix/io/writer_file.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/scheduler/test/writer_test_util.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic {
namespace {

using plinth::unit;
using test::contents;
using test::end_child;

// Replaces any existing contents. The temporary stream is destroyed at the end of its statement,
// so the text is on file before chmod, which sets the exact mode whatever the umask.
void put(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}
int64_t mode_of(const std::string& path) {
    // Zeroed first, so a path that cannot be examined yields mode 0.
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Drops the file-type bits: a regular file's 0100640 becomes 0640.
    return st.st_mode & 07777;
}
// The names in `dir`, but for . and ..
int64_t entries(const std::string& dir) {
    // On /proc/self/fd the count includes the descriptor that opendir itself holds. Counts taken
    // before and after an operation include it alike, so they can still be compared.
    int64_t n = 0;
    DIR* d = ::opendir(dir.c_str());
    while (dirent* e = ::readdir(d)) {
        n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    }
    ::closedir(d);
    return n;
}
// The names of the directory's inotify events, in order: O for a file opened in it, D for the
// directory itself opened, M for a name renamed into it.
std::string events(int inotify) {
    std::string seen;
    // Aligned for inotify_event because the bytes are read in place through a cast pointer.
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    // Drains the queue, so the next call sees only later events. The descriptor must be
    // non-blocking: the loop ends when read returns -1 on an empty queue, where a blocking one
    // would wait.
    while ((n = ::read(inotify, buf, sizeof buf)) > 0) {
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->mask & IN_MOVED_TO) {
                seen += 'M';
            } else if (e->mask & IN_OPEN) {
                // An event about the watched directory itself carries no name, so its len is 0; a
                // file inside it has a name and a positive len.
                seen += e->len == 0 ? 'D' : 'O';
            }
            // Events vary in size: len counts the name together with its padding, so header plus
            // len reaches the next event.
            p += sizeof(inotify_event) + e->len;
        }
    }
    return seen;
}
void limit_file_size(rlim_t bytes) {
    // The current limits are read first so that only the soft one changes. With the hard limit
    // untouched, a later call can raise the soft limit again.
    rlimit r{};
    ::getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
}
std::string make_dir() {
    // A writable array, since mkdtemp fills in the X's in place. The result points into this array
    // and is copied into the returned string before the array goes.
    char templ[] = "/tmp/writer_files_XXXXXX";
    return ::mkdtemp(templ);
}

// Each scenario checks itself in a child running the scheduler; a status of its own tells what
// went wrong.
struct File_case {
    const char* name;
    // Resolves to true when the scenario passes. The string behind dir is a local of the caller
    // and may be gone when a later callback runs, so callbacks must capture copies of it or of
    // paths built from it.
    std::function<Deferred::t<bool>(const std::string& dir)> run;
};

const File_case file_cases[] = {
    {"open_file truncates; with append it writes at the end",
     [](const std::string& dir) {
         const std::string path = dir + "/f";
         // Longer than the replacement on purpose: without truncation, writing "new" over it would
         // leave "new contents".
         put(path, "old contents", 0644);
         return Deferred::bind(
             Writer::with_file(path,
                               [](const Writer::t& w) {
                                   Writer::write(w, "new");
                                   // Returns without waiting for a flush, so the contents check
                                   // that follows also shows that with_file writes out buffered
                                   // bytes before it finishes.
                                   return Deferred::unit_();
                               }),
             [path](unit) {
                 // Evaluated before the second with_file starts, because that one changes the
                 // file.
                 bool truncated = contents(path) == "new";
                 return Deferred::map(
                     Writer::with_file(path,
                                       [](const Writer::t& w) {
                                           Writer::write(w, "+more");
                                           return Deferred::unit_();
                                       },
                                       {.append = true, .exclusive = true}),
                     [path, truncated](unit) { return truncated && contents(path) == "new+more"; });
             });
     }},
    {"a new file gets 0666 less the umask",
     [](const std::string& dir) {
         const std::string path = dir + "/f";
         ::umask(027);
         return Deferred::bind(Writer::open_file(path), [path](const Writer::t& w) {
             // 0666 with the bits of 027 removed is 0640.
             return Deferred::map(Writer::close(w), [path](unit) { return mode_of(path) == 0640; });
         });
     }},
    {"an atomic save keeps the old file's mode, or takes the one given without the umask",
     [](const std::string& dir) {
         const std::string path = dir + "/f";
         put(path, "old", 0600);
         ::umask(077);
         return Deferred::bind(Writer::save(path, "one"), [path](unit) {
             // Must be read before the second save replaces both the mode and the contents.
             bool kept = mode_of(path) == 0600 && contents(path) == "one";
             return Deferred::map(
                 Writer::save(path, "two", {.perm = 0644, .fsync = true}), [path, kept](unit) {
                     // Under umask 077 a masked 0644 would come out as 0600, so seeing 0644 shows
                     // that the given mode was applied in full.
                     return kept && mode_of(path) == 0644 && contents(path) == "two";
                 });
         });
     }},
    {"an atomic save of a new file gets 0666 less the umask, beside the target",
     [](const std::string& dir) {
         const std::string path = dir + "/f";
         ::umask(022);
         return Deferred::map(Writer::save(path, "new"), [dir, path](unit) {
             // Only the target may remain in the directory, so a count of 1 also shows that the
             // temporary file has gone.
             return mode_of(path) == 0644 && contents(path) == "new" && entries(dir) == 1;
         });
     }},
    {"S-expressions are saved in human form with a newline",
     [](const std::string& dir) {
         const std::string atom = dir + "/atom";
         const std::string hum = dir + "/hum";
         parenlib::Sexp::t s = parenlib::Sexp::list(
             {parenlib::Sexp::atom("a"), parenlib::Sexp::list({parenlib::Sexp::atom("b")})});
         return Deferred::bind(Writer::save_sexp(atom, parenlib::Sexp::atom("hello")), [=](unit) {
             return Deferred::map(Writer::save_sexp(hum, s), [=](unit) {
                 // The list is compared with the printer's own output, so the check does not
                 // depend on where the printer breaks lines.
                 return contents(atom) == "hello\n" &&
                        contents(hum) == parenlib::Sexp::to_string_hum(s) + "\n";
             });
         });
     }},
    {"a failed rename reports the file and removes the temporary file",
     [](const std::string& dir) {
         // The target is a directory with an entry in it, so renaming an ordinary file onto it
         // fails after the temporary file has been written.
         const std::string path = dir + "/d";
         ::mkdir(path.c_str(), 0755);
         ::mkdir((path + "/inside").c_str(), 0755);
         return Deferred::map(
             Monitor::try_with([path] { return Writer::save(path, "x"); }),
             [dir, path](const Monitor::detail::outcome<unit>& r) {
                 // try_with delivers the failure as a value that can be inspected here. The single
                 // remaining entry is the directory d.
                 return r.is_error() &&
                        test::describe_exn(r.error_value())
                            .starts_with("(\"Writer.with_file_atomic could not create file\"(" +
                                         path + "(") &&
                        entries(dir) == 1;
             });
     }},
    {"when f fails the target keeps its contents and the temporary file goes",
     [](const std::string& dir) {
         const std::string path = dir + "/f";
         put(path, "old", 0644);
         return Deferred::map(
             Monitor::try_with([path] {
                 // The return type has to be spelled out: the body ends in a throw and has no
                 // return statement, so it would otherwise be deduced as void.
                 return Writer::with_file_atomic(path, [](const Writer::t& w) -> Deferred::t<unit> {
                     Writer::write(w, "partial");
                     throw parenlib::Failure("f failed");
                 });
             }),
             [dir, path](const Monitor::detail::outcome<unit>& r) {
                 return r.is_error() &&
                        test::describe_exn(r.error_value()) == "(Failure\"f failed\")" &&
                        contents(path) == "old" && entries(dir) == 1;
             });
     }},
    {"a save that meets the file-size limit fails at once, keeps the target and leaves no "
     "temporary file or descriptor; it works once the limit is gone",
     [](const std::string& dir) {
         const std::string path = dir + "/f";
         put(path, "old", 0644);
         // By default this signal kills the process when a write passes the limit. Ignored, it
         // lets the write fail with "File too large" instead.
         std::signal(SIGXFSZ, SIG_IGN);
         const int64_t descriptors = entries("/proc/self/fd");
         const std::string big(300'000, 'x');
         // 4096 bytes is far below the 300,000 to be saved, so the temporary file cannot be
         // completed.
         limit_file_size(4096);
         return Deferred::bind(
             Monitor::try_with([path, big] { return Writer::save(path, big); }),
             [=](const Monitor::detail::outcome<unit>& r) {
                 bool failed =
                     r.is_error() && test::describe_exn(r.error_value()).find("File too large") !=
                                         std::string::npos;
                 bool kept = contents(path) == "old" && entries(dir) == 1 &&
                             entries("/proc/self/fd") == descriptors;
                 // Comes after the checks on the failed save and before the retry, which writes
                 // the same 300,000 bytes and needs the room.
                 limit_file_size(RLIM_INFINITY);
                 return Deferred::map(Writer::save(path, big), [=](unit) {
                     return failed && kept && contents(path) == big && entries(dir) == 1;
                 });
             });
     }},
    {"with_file on a full device fails with its error and closes the descriptor",
     [](const std::string&) {
         const int64_t descriptors = entries("/proc/self/fd");
         return Deferred::map(
             Monitor::try_with([] {
                 // Linux lets this device be opened but fails every write to it for lack of space,
                 // so the error arises when the buffer is written out, not at the open.
                 return Writer::with_file("/dev/full", [](const Writer::t& w) {
                     Writer::write(w, "lost");
                     return Writer::flushed(w);
                 });
             }),
             [descriptors](const Monitor::detail::outcome<unit>& r) {
                 return r.is_error() &&
                        test::describe_exn(r.error_value()).find("No space left on device") !=
                            std::string::npos &&
                        entries("/proc/self/fd") == descriptors;
             });
     }},
    {"a durable save syncs the folder after the rename",
     [](const std::string& dir) {
         const std::string path = dir + "/f";
         // Non-blocking, as events() requires. The watch is added before the first save so that
         // its events are recorded.
         const int in = ::inotify_init1(IN_NONBLOCK);
         ::inotify_add_watch(in, dir.c_str(), IN_OPEN | IN_MOVED_TO);
         return Deferred::bind(Writer::save(path, "plain"), [=](unit) {
             // Reading here empties the queue before the second save starts, which keeps the two
             // event strings apart.
             std::string plain = events(in);
             return Deferred::map(Writer::save(path, "durable", {.fsync = true}), [=](unit) {
                 std::string durable = events(in);
                 ::close(in);
                 // A plain save opens the temporary file and renames it, giving "OM". Inotify has
                 // no event for a sync, so the directory being opened after the rename, the final
                 // D, stands for it. The target is read last because its own open would add an O.
                 return plain == "OM" && durable == "OMD" && contents(path) == "durable";
             });
         });
     }},
    {"small writes to two files started in one job share one hand-off and keep their bytes",
     [](const std::string& dir) {
         const std::string a = dir + "/a";
         const std::string b = dir + "/b";
         return Deferred::bind(
             Deferred::both(Writer::open_file(a), Writer::open_file(b)),
             [a, b](const std::pair<Writer::t, Writer::t>& ws) {
                 const auto& [wa, wb] = ws;
                 // The three writes happen in one callback with no wait between them, so both
                 // writers have bytes pending before the scheduler moves on. The second write to a
                 // checks that its order is kept around the write to b.
                 Writer::write(wa, "to a\n");
                 Writer::write(wb, "to b\n");
                 Writer::write(wa, "again a\n");
                 // Gives the scheduler cycle in which the flush is noticed; equal numbers for both
                 // writers mean that their bytes went out together.
                 auto flushed_in = [](const Writer::t& w) {
                     return Deferred::map(Writer::flushed(w),
                                          [](unit) { return Unix_scheduler::cycle_count(); });
                 };
                 return Deferred::bind(Deferred::both(flushed_in(wa), flushed_in(wb)),
                                       [a, b, wa, wb](const std::pair<int64_t, int64_t>& cycles) {
                                           return Deferred::map(
                                               Deferred::both(Writer::close(wa), Writer::close(wb)),
                                               [a, b, cycles](const std::pair<unit, unit>&) {
                                                   return cycles.first == cycles.second &&
                                                          contents(a) == "to a\nagain a\n" &&
                                                          contents(b) == "to b\n";
                                               });
                                       });
             });
     }},
    {"a write that fails in a shared hand-off stops only its own writer",
     [](const std::string& dir) {
         const std::string good = dir + "/good";
         const std::string bad = dir + "/bad";
         // The file has to exist already, since opening with O_RDONLY does not create it. Writes
         // to a descriptor opened that way are refused by the system.
         put(bad, "", 0644);
         Writer::t refused = Writer::create(
             Fd::create(Raw_fd::Kind::File{},
                        plinth::Plinth_unix::File_descr::of_int(::open(bad.c_str(), O_RDONLY)),
                        plinth::Info::of_string("read only")));
         // Listened to, so that its failure stays with it.
         Monitor::errors(Writer::monitor(refused));
         return Deferred::bind(Writer::open_file(good), [good, refused](const Writer::t& w) {
             // Both writes are issued in the same callback, so the failing one and the good one
             // are pending together.
             Writer::write(refused, "lost");
             Writer::write(w, "kept");
             // Waits for the error on one monitor and the flush on the other; if the failure also
             // stopped the good writer, the flush could not confirm "kept".
             return Deferred::map(
                 Deferred::both(Monitor::error(Writer::monitor(refused)), Writer::flushed(w)),
                 [good, refused](const std::pair<std::exception_ptr, unit>&) {
                     return Writer::detail::is_stopped_permanently(refused) &&
                            contents(good) == "kept";
                 });
         });
     }},
    {"writes after with_file are refused",
     [](const std::string& dir) {
         const std::string path = dir + "/f";
         // Shared storage carries the writer out of with_file, so it can be used after with_file
         // has closed it.
         auto kept = std::make_shared<Writer::t>();
         return Deferred::map(Writer::with_file(path,
                                                [kept](const Writer::t& w) {
                                                    *kept = w;
                                                    return Deferred::unit_();
                                                }),
                              [kept](unit) {
                                  try {
                                      // The refusal has to be thrown by the call itself; a write
                                      // that returns normally falls through to the false below.
                                      Writer::write(*kept, "late");
                                  } catch (const plinth::Info::Exn&) {
                                      return true;
                                  }
                                  return false;
                              });
     }},
};

struct Writer_files : testing::Test {
    // In this style the child re-executes the test binary instead of continuing from a plain fork,
    // so it does not inherit a half-copied set of threads. The flag must be set before EXPECT_EXIT
    // runs.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Writer_files, OpenSaveAndReplaceFiles) {
    for (const File_case& c : file_cases) {
        // The scheduler keeps running until end_child ends the process, so the scenario's
        // callbacks get their turn after this lambda returns.
        EXPECT_EXIT(Unix_scheduler::go_main([&c] {
                        std::string dir = make_dir();
                        Deferred::upon(c.run(dir), [dir](bool ok) {
                            // Cleaned up first, because nothing after end_child would run. Status
                            // 60 means the scenario passed and 61 that its check was false; any
                            // other ending also fails the expectation.
                            std::filesystem::remove_all(dir);
                            end_child(ok ? 60 : 61);
                        });
                    }),
                    testing::ExitedWithCode(60), "")
            << c.name;
    }
}

}  // namespace
}  // namespace nimbic
