#pragma once

// Walks a directory tree and hands out its entries one at a time, each with its file status,
// under settings: how deep to go, whether to follow symbolic links, what to do when a
// directory cannot be opened or an entry cannot be examined, which entries to report and which
// directories to leave out. The starting directory itself is never reported.
//
// All entries of a directory come in the order the system lists them before any other
// directory is listed; directories wait on an explicit stack (the most recently found is
// listed first), so depth costs no call stack. One directory handle is open at a time. Every
// entry is examined once: a (device, inode) pair met again is dropped, which also ends link
// cycles.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/system/files/owned.hpp"
#include "base/plinth/lib/os/files/unix_directories.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"

namespace plinth_extended::Find {

// The entry's path (its directory's path joined to its name) and its status.
using file_info = std::pair<std::string, plinth::Plinth_unix::stats>;

// What to do when a directory cannot be opened or an entry cannot be examined.
struct Ignore_error {};
// Prints "unable to open PATH - EXN" or "unable to stat PATH - EXN" on standard error.
struct Print_error {};
struct Raise_error {};
// Calls the handler with the failing path, then skips it.
struct Call_handler {
    std::function<void(const std::string&)> handler;
};
using error_handler = std::variant<Ignore_error, Print_error, Raise_error, Call_handler>;

namespace Settings {
struct t {
    // None: no limit. The starting directory's entries are at depth 0.
    std::optional<int64_t> depth_limit = std::nullopt;
    // Examines entries with stat when true, lstat when false.
    bool follow_symlinks = false;
    error_handler on_open_failure = Raise_error{};
    error_handler on_stat_failure = Raise_error{};
    // An entry is reported only when `filter` (if any) holds.
    std::function<bool(const file_info&)> filter;
    // An entry for which `prune` holds is neither reported nor descended into.
    std::function<bool(const file_info&)> prune;
};
// No limit, links not followed, failures raised, no filter, no prune.
t standard();
// `standard` with every failure ignored.
t ignoring_errors();
}  // namespace Settings

// A file's identity: (device, inode).
using file_id = std::pair<int64_t, int64_t>;
struct file_id_hash {
    size_t operator()(const file_id& id) const noexcept {
        return static_cast<size_t>(static_cast<uint64_t>(id.second) ^
                                   (static_cast<uint64_t>(id.first) * 0x9E3779B97F4A7C15));
    }
};

namespace detail {
// Closes the stream unless it is closed already; a failure changes nothing for the walk.
void close_quietly(const plinth::Plinth_unix::dir_handle& h) noexcept;
using owned_dir = Owned::t<plinth::Plinth_unix::dir_handle, close_quietly>;
}  // namespace detail

// One walk, owned by its creator: its handle is closed when it goes, and a move hands the
// whole walk on.
struct t {
    Settings::t settings;
    // Every entry examined so far. A standard table: the base library's, with a tree per bucket
    // and its records, was a fifth of a walk's time.
    std::unordered_set<file_id, file_id_hash> seen;
    // Directories not yet listed, with their depth; the back is the top.
    std::vector<std::pair<std::string, int64_t>> pending_dirs;
    std::string current_dir;
    // `current_dir` joined to an empty name: an entry's path is this and its name.
    std::string current_prefix;
    detail::owned_dir current_handle;
    int64_t depth = 0;
    bool closed = false;

    t(Settings::t s, std::string dir, plinth::Plinth_unix::dir_handle h);
};

// Opens `dir`; a failure is raised whatever the settings say.
t create(const std::string& dir, Settings::t settings = Settings::standard());
// The next entry, or none when the walk is over (the walker is then closed). A closed walker
// is a usage error (`Assert_failure`). Once `next` has raised, the current handle is closed:
// every further `next` raises EBADF, and `close` works as usual.
std::optional<file_info> next(t& w);
// Ends the walk: closes the handle (failures ignored), forgets what was seen and pending.
void close(t& w);

template <typename F>
void iter(t& w, F&& f) {
    while (std::optional<file_info> e = next(w)) {
        f(*e);
    }
}
// f(acc, entry) over the remaining entries in order.
template <typename A, typename F>
A fold(t& w, A init, F&& f) {
    while (std::optional<file_info> e = next(w)) {
        init = f(std::move(init), *e);
    }
    return init;
}
std::vector<file_info> to_list(t& w);
std::vector<file_info> find_all(const std::string& dir,
                                Settings::t settings = Settings::standard());

}  // namespace plinth_extended::Find
