#include "base/plinth/extended/lib/system/files/extended_filename.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/process/shell_base.hpp"
#include "base/plinth/extended/lib/text/extended_string.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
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

// A walk over descriptors opened without following links: a name swapped for a link while
// the walk runs is removed as a link, never followed. The operating-system layer has no calls
// relative to a directory descriptor, so this one walk makes its own. Failures are passed
// over: whatever cannot be removed stays, as the removal promises never to fail.
void detail::remove_tree(const std::string& dir) {
    constexpr int dir_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int top = ::open(dir.c_str(), dir_flags);
    if (top == -1) {
        // Not a directory any more (or gone): remove the name alone.
        ::unlink(dir.c_str());
        return;
    }
    struct level {
        DIR* stream;
        // The directory's name in the level above.
        std::string name;
    };
    std::vector<level> stack;
    if (DIR* d = ::fdopendir(top)) {
        stack.push_back({d, std::string()});
    } else {
        ::close(top);
    }
    while (!stack.empty()) {
        const dirent* entry = ::readdir(stack.back().stream);
        if (entry == nullptr) {
            const std::string name = std::move(stack.back().name);
            ::closedir(stack.back().stream);
            stack.pop_back();
            if (!stack.empty()) {
                ::unlinkat(::dirfd(stack.back().stream), name.c_str(), AT_REMOVEDIR);
            }
            continue;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        const int parent_fd = ::dirfd(stack.back().stream);
        std::string name = entry->d_name;
        // Anything but a directory goes at once; a link is removed itself.
        if (::unlinkat(parent_fd, name.c_str(), 0) == 0 || errno != EISDIR) {
            continue;
        }
        const int child = ::openat(parent_fd, name.c_str(), dir_flags);
        if (child == -1) {
            continue;
        }
        if (DIR* d = ::fdopendir(child)) {
            stack.push_back({d, std::move(name)});
        } else {
            ::close(child);
        }
    }
    ::rmdir(dir.c_str());
}

}  // namespace plinth_extended::Extended_filename
