#include "concurrency/extra/log/log_rotating_file.hpp"

// How it works. Creating the output finds the directory and rotates once (the setup); every
// batch waits for the setup. Before a batch, the output rotates when the rule says so or the
// last rotation did not move every file, else deletes again when the last deletion failed;
// then it appends the batch to B.log and counts the batch, its bytes and the time. A rotation
// moves the numbered files up, highest first, one at a time, then applies the keep policy to
// the moved files, and restarts the counters.

#include <cerrno>

#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/numbers/byte_units.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/syscalls/unix_file_tests.hpp"
#include "concurrency/unix/syscalls/unix_paths.hpp"
#include "concurrency/unix/syscalls/unix_stat.hpp"

namespace nimbic::Log {

using plinth::unit;

namespace Filename = plinth::Plinth_filename;

namespace detail::Rotating_file {

namespace {

using Files = std::vector<std::pair<int64_t, std::string>>;

constexpr std::string_view suffix = ".log";

// Whether the failure is that the file is not there.
bool is_missing(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(Monitor::extract_exn(e));
    } catch (const plinth::Plinth_unix::Unix_error& u) {
        return u.error() == ENOENT;
    } catch (...) {
        return false;
    }
}

// Runs the step; a failure other than a missing file goes to the current monitor. Answers
// whether the step went through, or found its file gone.
Deferred::t<bool> tolerant(std::function<Deferred::t<unit>()> step) {
    return Deferred::map(Monitor::try_with(std::move(step)), [](const auto& r) {
        if (r.is_ok() || is_missing(r.error_value())) {
            return true;
        }
        Monitor::send_exn(Monitor::current(), r.error_value());
        return false;
    });
}

// The files by number, lowest first.
Files sorted(const Files& files) {
    return plinth::List::sort(files, [](const auto& a, const auto& b) {
        return a.first < b.first ? -1 : a.first > b.first ? 1 : 0;
    });
}

// Runs `step` on each element in order, each after the previous one; answers whether all
// went through.
template <typename T, typename F>
Deferred::t<bool> each(std::vector<T> xs, F step) {
    auto all = std::make_shared<bool>(true);
    return Deferred::map(Deferred::List::iter(std::move(xs),
                                              [all, step](const T& x) {
                                                  return Deferred::map(step(x), [all](bool ok) {
                                                      *all = *all && ok;
                                                      return unit{};
                                                  });
                                              }),
                         [all](unit) { return *all; });
}

// The listing, or none when it failed (the failure gone to the monitor).
Deferred::t<std::optional<Files>> listed(const std::string& dir, const std::string& basename) {
    return Deferred::map(
        Monitor::try_with([dir, basename] { return current_log_files(dir, basename); }),
        [](const auto& r) -> std::optional<Files> {
            if (r.is_ok()) {
                return r.ok_value();
            }
            Monitor::send_exn(Monitor::current(), r.error_value());
            return std::nullopt;
        });
}

Deferred::t<bool> delete_files(std::vector<std::string> paths) {
    return each(std::move(paths), [](const std::string& path) {
        return tolerant([path] { return Unix_syscalls::unlink(path); });
    });
}

// The files modified before the cut-off; a file gone meanwhile is not selected.
Deferred::t<bool> delete_older(const Files& files, plinth::Time::t cutoff) {
    auto old = std::make_shared<std::vector<std::string>>();
    auto selected = each(files, [old, cutoff](const std::pair<int64_t, std::string>& f) {
        return Deferred::map(
            Monitor::try_with([path = f.second] { return Unix_syscalls::stat(path); }),
            [old, cutoff, path = f.second](const auto& r) {
                if (r.is_ok()) {
                    if (r.ok_value().mtime < cutoff) {
                        old->push_back(path);
                    }
                    return true;
                }
                if (is_missing(r.error_value())) {
                    return true;
                }
                Monitor::send_exn(Monitor::current(), r.error_value());
                return false;
            });
    });
    return Deferred::bind(selected, [old](bool all_read) {
        return Deferred::map(delete_files(*old), [all_read](bool ok) { return all_read && ok; });
    });
}

bool is_plain_positive_decimal(std::string_view s) {
    constexpr size_t max_digits = 18;  // stays inside the native int
    if (s.empty() || s.size() > max_digits || s[0] == '0') {
        return false;
    }
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string filename(const std::string& dir, const std::string& basename, int64_t n) {
    std::string name = n == 0 ? basename + ".log" : basename + "." + std::to_string(n) + ".log";
    return Filename::concat(dir, name);
}

std::optional<int64_t> parse_filename_number(const std::string& basename, const std::string& path) {
    std::string name = Filename::basename(path);
    if (name == basename + ".log") {
        return 0;
    }
    std::string prefix = basename + ".";
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return std::nullopt;
    }
    std::string_view number =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!is_plain_positive_decimal(number)) {
        return std::nullopt;
    }
    return std::stoll(std::string(number));
}

Deferred::t<Files> current_log_files(const std::string& dir, const std::string& basename) {
    return Deferred::map(
        Nimbic_sys::readdir(dir), [dir, basename](const std::vector<std::string>& names) {
            Files files;
            for (const std::string& name : names) {
                std::string path = Filename::concat(dir, name);
                if (std::optional<int64_t> n = parse_filename_number(basename, path)) {
                    files.emplace_back(*n, path);
                }
            }
            return files;
        });
}

Deferred::t<Rotated> rotate(const std::string& dir, const std::string& basename,
                            const Rotation::Keep::t& keep) {
    return Deferred::bind(listed(dir, basename), [dir, basename,
                                                  keep](const std::optional<Files>& files) {
        if (!files) {
            return Deferred::return_(Rotated{.moved = false, .deleted = false});
        }
        Files highest_first = sorted(*files);
        std::reverse(highest_first.begin(), highest_first.end());
        auto moved = each(highest_first, [dir, basename](const std::pair<int64_t, std::string>& f) {
            return tolerant([from = f.second, to = filename(dir, basename, f.first + 1)] {
                return Unix_syscalls::rename(from, to);
            });
        });
        return Deferred::bind(moved, [dir, basename, keep](bool all_moved) {
            // Numbers are only trusted for deletion once every file has moved up.
            if (!all_moved) {
                return Deferred::return_(Rotated{.moved = false, .deleted = false});
            }
            return Deferred::map(maybe_delete_old_logs(dir, basename, keep), [](bool deleted) {
                return Rotated{.moved = true, .deleted = deleted};
            });
        });
    });
}

Deferred::t<bool> maybe_delete_old_logs(const std::string& dir, const std::string& basename,
                                        const Rotation::Keep::t& keep) {
    if (std::holds_alternative<Rotation::Keep::All>(keep)) {
        return Deferred::return_(true);
    }
    return Deferred::bind(listed(dir, basename), [keep](const std::optional<Files>& listing) {
        if (!listing) {
            return Deferred::return_(false);
        }
        // Only moved files are candidates: a deletion tried again before a batch must not
        // take the current file.
        Files files;
        std::copy_if(listing->begin(), listing->end(), std::back_inserter(files),
                     [](const auto& f) { return f.first > 0; });
        if (const auto* newer = std::get_if<Rotation::Keep::Newer_than>(&keep)) {
            return delete_older(files, Wall_clock::now() - newer->span);
        }
        Files by_number = sorted(files);
        int64_t n = std::get<Rotation::Keep::At_least>(keep).n;
        std::vector<std::string> old;
        for (size_t i = static_cast<size_t>(std::clamp<int64_t>(n, 0, std::ssize(by_number)));
             i < by_number.size(); ++i) {
            old.push_back(by_number[i].second);
        }
        return delete_files(std::move(old));
    });
}

}  // namespace detail::Rotating_file

namespace Output {

namespace {

namespace Rotating_file = Log::detail::Rotating_file;

// What a rotating output remembers between batches.
struct state {
    format f;
    std::string basename;
    Rotation::t rotation;
    int64_t batches_written = 0;
    int64_t bytes_written = 0;
    plinth::Time::t last_write = 0;
    // Set when a step did not go through, so that it is tried again before the next batch.
    bool retry_rotation = false;
    bool retry_deletion = false;
    // Where the steps' failures go: under a batch's call they would read as its failure.
    Monitor::t monitor = Monitor::current();
};

Deferred::t<unit> rotate_now(const std::shared_ptr<state>& s, const std::string& dir) {
    return Deferred::map(Rotating_file::rotate(dir, s->basename, s->rotation.keep),
                         [s](const Rotating_file::Rotated& r) {
                             s->retry_rotation = !r.moved;
                             s->retry_deletion = r.moved && !r.deleted;
                             s->batches_written = 0;
                             s->bytes_written = 0;
                             return unit{};
                         });
}

Deferred::t<unit> delete_now(const std::shared_ptr<state>& s, const std::string& dir) {
    return Deferred::map(Rotating_file::maybe_delete_old_logs(dir, s->basename, s->rotation.keep),
                         [s](bool deleted) {
                             s->retry_deletion = !deleted;
                             return unit{};
                         });
}

Deferred::t<unit> rotate_or_delete(const std::shared_ptr<state>& s, const std::string& dir);

// Whatever must happen before the next batch is written.
Deferred::t<unit> before_batch(const std::shared_ptr<state>& s, const std::string& dir) {
    return Monitor::within_([s, dir] { return rotate_or_delete(s, dir); }, {.monitor = s->monitor});
}

Deferred::t<unit> rotate_or_delete(const std::shared_ptr<state>& s, const std::string& dir) {
    if (s->retry_rotation || Rotation::detail::should_rotate(
                                 s->rotation, s->batches_written,
                                 plinth::Byte_units::create(plinth::Byte_units::Measure::t::Bytes,
                                                            static_cast<double>(s->bytes_written)),
                                 s->last_write, Wall_clock::now())) {
        return rotate_now(s, dir);
    }
    return s->retry_deletion ? delete_now(s, dir) : Deferred::unit_();
}

// The directory of the files, and the base name inside it.
Deferred::t<std::string> directory_of(const std::string& given, std::string& basename) {
    std::string dir = Filename::dirname(given);
    basename = Filename::basename(given);
    if (Filename::is_absolute(given)) {
        return Deferred::return_(dir);
    }
    return Deferred::map(Nimbic_sys::getcwd(), [dir](const std::string& cwd) {
        return dir == "." ? cwd : Filename::concat(cwd, dir);
    });
}

}  // namespace

t rotating_file(format f, const std::string& basename, Rotation::t rotation) {
    auto s = std::make_shared<state>(state{
        .f = f, .basename = {}, .rotation = std::move(rotation), .last_write = Wall_clock::now()});
    Deferred::t<std::string> dir = directory_of(basename, s->basename);
    Deferred::t<std::string> setup = Deferred::bind(dir, [s](const std::string& d) {
        return Deferred::map(rotate_now(s, d), [d](unit) { return d; });
    });
    return [s, setup](const Messages& messages) {
        return Deferred::bind(setup, [s, messages](const std::string& dir) {
            return Deferred::bind(before_batch(s, dir), [s, messages, dir](unit) {
                return Deferred::map(
                    detail::append_to_file(s->f, Rotating_file::filename(dir, s->basename, 0),
                                           messages),
                    [s](int64_t bytes) {
                        s->batches_written += 1;
                        s->bytes_written += bytes;
                        s->last_write = Wall_clock::now();
                        return unit{};
                    });
            });
        });
    };
}

}  // namespace Output

}  // namespace nimbic::Log
