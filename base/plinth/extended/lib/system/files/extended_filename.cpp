#include "base/plinth/extended/lib/system/files/extended_filename.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/process/shell_base.hpp"
#include "base/plinth/extended/lib/text/extended_string.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/unix_users.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth_extended::Extended_filename {

namespace {

namespace Filename = plinth::Plinth_filename;

using parts_t = std::vector<std::string>;

// Each extension of a group sorts at its place in the group, at the group's first extension.
const std::map<std::string, std::pair<std::string, int64_t>, std::less<>>& extension_table() {
    static const auto table = [] {
        const std::vector<std::vector<std::string>> groups = {{"h", "c"}, {"mli", "ml"}};
        std::map<std::string, std::pair<std::string, int64_t>, std::less<>> t;
        for (const std::vector<std::string>& group : groups) {
            for (size_t i = 0; i < group.size(); ++i) {
                if (!t.emplace(group[i], std::pair(group.front(), static_cast<int64_t>(i)))
                         .second) {
                    plinth::Plinth_printf::failwithf("Extension %s is defined twice", group[i]);
                }
            }
        }
        return t;
    }();
    return table;
}

std::pair<std::string, int64_t> extension_rank(std::string_view ext) {
    const auto& table = extension_table();
    if (auto it = table.find(ext); it != table.end()) {
        return it->second;
    }
    return {std::string(ext), 0};
}

int64_t compare_component(std::string_view a, std::string_view b) {
    const size_t dot_a = std::min(a.find('.'), a.size());
    const size_t dot_b = std::min(b.find('.'), b.size());
    if (int64_t c = Extended_string::collate(a.substr(0, dot_a), b.substr(0, dot_b)); c != 0) {
        return c;
    }
    const auto [head_a, pos_a] = extension_rank(a.substr(std::min(dot_a + 1, a.size())));
    const auto [head_b, pos_b] = extension_rank(b.substr(std::min(dot_b + 1, b.size())));
    if (int64_t c = Extended_string::collate(head_a, head_b); c != 0) {
        return c;
    }
    return pos_a < pos_b ? -1 : pos_a > pos_b ? 1 : 0;
}

bool all_climb(const parts_t& p, size_t from) {
    return std::all_of(p.begin() + static_cast<std::ptrdiff_t>(from), p.end(),
                       [](const std::string& c) { return c == ".."; });
}

[[noreturn]] void fail_relative(std::string_view base, std::string_view path,
                                std::string_view why) {
    plinth::Plinth_printf::failwithf("make_relative ~to_:%s %s: %s", base, path, why);
}

// The home directory of `user`, from the password database.
std::string home_of(const std::string& user) {
    std::optional<plinth::Plinth_unix::Passwd::t> entry =
        plinth::Plinth_unix::Passwd::getbyname(user);
    if (!entry) {
        plinth::Plinth_printf::failwithf("user \"%s\" not found", user);
    }
    if (entry->dir.empty()) {
        plinth::Plinth_printf::failwithf("user's \"%s\"'s home is an empty string", user);
    }
    return entry->dir;
}

// A leading "~" or "~user" replaced by the home directory.
std::string expand_user(std::string_view path) {
    if (!path.starts_with('~')) {
        return std::string(path);
    }
    const size_t slash = path.find('/');
    const std::string_view user_part = path.substr(0, slash);
    const std::string user =
        user_part == "~" ? Shell_base::whoami() : std::string(user_part.substr(1));
    const std::string home = home_of(user);
    if (slash == std::string_view::npos) {
        return home;
    }
    return home + "/" + std::string(path.substr(slash + 1));
}

}  // namespace

std::vector<std::string> explode(std::string_view path) {
    parts_t reversed;
    std::string rest(path);
    for (;;) {
        if (rest.empty() || rest == ".") {
            break;
        }
        // Any run of slashes alone is the root, so the root is never a later component.
        if (rest.find_first_not_of('/') == std::string::npos) {
            reversed.emplace_back("/");
            break;
        }
        auto [dir, last] = Filename::split(rest);
        reversed.push_back(std::move(last));
        rest = std::move(dir);
    }
    return parts_t(reversed.rbegin(), reversed.rend());
}

std::string implode(const std::vector<std::string>& parts) {
    if (parts.empty()) {
        return ".";
    }
    if (parts.front() == "/") {
        return "/" + plinth::String::concat(parts_t(parts.begin() + 1, parts.end()), {.sep = "/"});
    }
    return plinth::String::concat(parts, {.sep = "/"});
}

std::vector<std::string> normalize_path(const std::vector<std::string>& parts) {
    parts_t stack;
    for (const std::string& part : parts) {
        if (part == ".") {
            continue;
        }
        if (part != ".." || stack.empty() || stack.back() == "..") {
            stack.push_back(part);
        } else if (!(stack.size() == 1 && stack.front() == "/")) {
            stack.pop_back();
        }
    }
    return stack;
}

std::string normalize(std::string_view path) {
    return implode(normalize_path(explode(path)));
}

std::string parent(std::string_view path) {
    return normalize(Filename::concat(path, ".."));
}

std::string make_absolute(std::string_view path) {
    const std::string cwd = plinth::Plinth_sys::getcwd();
    if (Filename::is_absolute(path)) {
        return std::string(path);
    }
    return Filename::concat(cwd, path);
}

std::string make_relative(std::string_view path, make_relative_options o) {
    std::string base;
    if (!o.to_) {
        if (Filename::is_relative(path)) {
            return std::string(path);
        }
        base = plinth::Plinth_sys::getcwd();
    } else {
        base = *o.to_;
        if (Filename::is_relative(base) != Filename::is_relative(path)) {
            fail_relative(base, path, "cannot work on an absolute path and a relative one");
        }
    }
    const parts_t from = normalize_path(explode(base));
    const parts_t to = normalize_path(explode(path));
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common]) {
        ++common;
    }
    if (common < from.size() && from[common] == "..") {
        fail_relative(base, path, "negative lookahead (ie goes \"above\" the current directory)");
    }
    parts_t result(from.size() - common, "..");
    result.insert(result.end(), to.begin() + static_cast<std::ptrdiff_t>(common), to.end());
    return implode(result);
}

std::string expand(std::string_view path, expand_options o) {
    const std::string expanded = expand_user(path);
    const std::string cwd = plinth::Plinth_sys::getcwd();
    const std::string from = o.from.value_or(".");
    const std::string base = Filename::is_absolute(from) ? from : Filename::concat(cwd, from);
    return normalize(Filename::is_absolute(expanded) ? expanded : Filename::concat(base, expanded));
}

int64_t compare(std::string_view a, std::string_view b) {
    return plinth::Plinth_list::compare(
        explode(a), explode(b),
        [](const std::string& x, const std::string& y) { return compare_component(x, y); });
}

bool is_parent(std::string_view a, std::string_view b) {
    const parts_t p = normalize_path(explode(a));
    const parts_t q = normalize_path(explode(b));
    size_t i = 0;
    size_t j = 0;
    for (;; ++i, ++j) {
        if (p.size() - i == 1 && p[i] == "/") {
            return true;
        }
        if (i == p.size()) {
            return j == q.size() || (q[j] != ".." && q[j] != "/");
        }
        if (j == q.size()) {
            return all_climb(p, i);
        }
        if (p[i] != q[j]) {
            return q[j] != ".." && q[j] != "/" && all_climb(p, i);
        }
    }
}

void detail::init() {
    extension_table();
}

namespace {

// How it works. The walk removes the tree depth first over descriptors opened without
// following links, so a name swapped for a link meanwhile is removed as a link, never
// followed. It holds one directory open at a time (two while it moves between levels), so no
// depth reaches the limit of open files: each level of its path keeps only its name, its
// identity and the names it still has to remove, read in one go when the walk enters it. The
// walk climbs back through "..", and only into the directory it came down from (same device
// and inode); otherwise the tree moved under it and it stops. A failure is kept, not raised at
// once: the walk removes what it can and raises the first failure only if the tree stays. The
// operating-system layer has no calls relative to a directory descriptor, so the walk makes
// its own.
class tree_removal {
public:
    explicit tree_removal(std::string top) : top_(std::move(top)) {}
    tree_removal(const tree_removal&) = delete;
    tree_removal& operator=(const tree_removal&) = delete;
    ~tree_removal() { close_current(); }

    void run() {
        fd_ = ::open(top_.c_str(), dir_flags);
        if (fd_ == -1) {
            const int err = errno;
            // Not a directory any more (or gone): remove the name alone.
            if (::unlink(top_.c_str()) == 0 || errno == ENOENT) {
                return;
            }
            plinth::Plinth_unix::unix_error(err, "open", top_);
        }
        if (enter(std::string())) {
            walk();
        }
        close_current();
        levels_.clear();
        if (::rmdir(top_.c_str()) == 0 || errno == ENOENT) {
            return;
        }
        fail("rmdir");
        std::rethrow_exception(first_failure_);
    }

private:
    static constexpr int dir_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

    struct level {
        std::string name;  // in the level above; empty for the top
        dev_t dev = 0;
        ino_t ino = 0;
        std::vector<std::string> pending;
    };

    void walk() {
        while (!levels_.empty() && !stopped_) {
            level& here = levels_.back();
            if (here.pending.empty()) {
                climb();
                continue;
            }
            std::string name = std::move(here.pending.back());
            here.pending.pop_back();
            // Anything but a directory goes at once; a link is removed itself.
            if (::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT) {
                continue;
            }
            if (errno != EISDIR) {
                fail("unlinkat", name);
                continue;
            }
            const int child = ::openat(fd_, name.c_str(), dir_flags);
            if (child == -1) {
                if (errno != ENOENT) {
                    fail("openat", name);
                }
                continue;
            }
            close_current();
            fd_ = child;
            enter(std::move(name));
        }
    }

    // Pushes the level of the directory open on `fd_`, with its names; false when they cannot
    // be read.
    bool enter(std::string name) {
        struct ::stat st {};
        if (::fstat(fd_, &st) == -1) {
            fail("fstat", name);
            stopped_ = true;
            return false;
        }
        levels_.push_back({std::move(name), st.st_dev, st.st_ino, {}});
        // A stream of its own, so that `fd_` stays free for the removals.
        const int listing = ::openat(fd_, ".", dir_flags);
        DIR* stream = listing == -1 ? nullptr : ::fdopendir(listing);
        if (stream == nullptr) {
            fail("openat");
            if (listing != -1) {
                ::close(listing);
            }
            return true;
        }
        errno = 0;
        while (const dirent* entry = ::readdir(stream)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                levels_.back().pending.emplace_back(entry->d_name);
            }
            errno = 0;
        }
        if (errno != 0) {
            fail("readdir");
        }
        ::closedir(stream);
        return true;
    }

    // Leaves the emptied directory for the level above and removes it there.
    void climb() {
        const std::string name = std::move(levels_.back().name);
        levels_.pop_back();
        if (levels_.empty()) {
            return;
        }
        const int parent = ::openat(fd_, "..", dir_flags);
        struct ::stat st {};
        const bool same = parent != -1 && ::fstat(parent, &st) == 0 &&
                          st.st_dev == levels_.back().dev && st.st_ino == levels_.back().ino;
        if (!same) {
            // What is left shows when the top cannot be removed.
            if (parent != -1) {
                ::close(parent);
            }
            stopped_ = true;
            return;
        }
        close_current();
        fd_ = parent;
        if (::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            fail("rmdir", name);
        }
    }

    // Keeps the first failure: the current errno, `call` and the path of `name` in the current
    // level (of the level itself when `name` is empty).
    void fail(const char* call, const std::string& name = std::string()) {
        const int err = errno;
        if (first_failure_) {
            return;
        }
        std::string path = top_;
        for (const level& l : levels_) {
            if (!l.name.empty()) {
                path += "/" + l.name;
            }
        }
        if (!name.empty()) {
            path += "/" + name;
        }
        first_failure_ = std::make_exception_ptr(plinth::Plinth_unix::Unix_error(err, call, path));
    }

    void close_current() {
        if (fd_ != -1) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    std::string top_;
    std::vector<level> levels_;
    int fd_ = -1;
    bool stopped_ = false;
    std::exception_ptr first_failure_;
};

}  // namespace

void detail::remove_tree(const std::string& dir) {
    tree_removal(dir).run();
}

}  // namespace plinth_extended::Extended_filename
