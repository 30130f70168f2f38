/*
 * Runs the directory walker over small real trees and compares what it reports with names worked
 * out from the tree. The fixture creates the tree from short entry strings, and its helpers cut
 * the root off reported paths so that expectations hold wherever the scratch directory lies.
 * Listing order belongs to the file system, so a test either compares sets or first lists the
 * directory itself and derives the expected order from that. Walkers hold an open directory and a
 * list of directories still to enter, and the later tests check that state after errors, closing
 * and moves.
 */
#include "base/plinth/extended/lib/system/files/find.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/syscalls/test/extended_unix_test_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/unix_directories.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"

namespace plinth_extended {
namespace {

namespace U = plinth::Plinth_unix;
using plinth::test::raised;

// A scratch tree built from a list of entries: "d/" a directory, "l->target" a symbolic link,
// "h=>target" a hard link, anything else an empty file.
class FindTest : public ::testing::Test {
protected:
    test::Temp_tree scratch;
    const std::string& root() const { return scratch.dir(); }

    // Entries are created in the order given, so a directory must come before what lies in it and
    // a hard link's target before the link. A failed assertion here returns from this helper
    // alone; the calling test runs on.
    void build(const std::vector<std::string>& entries) const {
        for (const std::string& e : entries) {
            if (e.ends_with('/')) {
                U::mkdir(scratch.path(e.substr(0, e.size() - 1)));
            } else if (size_t arrow = e.find("->"); arrow != std::string::npos) {
                // The target text goes into the link unchanged and is resolved from the link's own
                // directory: "real/loop->../real" makes real/loop lead back to real.
                ASSERT_EQ(::symlink(e.substr(arrow + 2).c_str(),
                                    scratch.path(e.substr(0, arrow)).c_str()),
                          0);
            } else if (size_t hard = e.find("=>"); hard != std::string::npos) {
                // Both names are placed under the root here, because link() would resolve relative
                // ones against the working directory.
                ASSERT_EQ(::link(scratch.path(e.substr(hard + 2)).c_str(),
                                 scratch.path(e.substr(0, hard)).c_str()),
                          0);
            } else {
                test::append_bytes(scratch.path(e), "");
            }
        }
    }

    // The paths below the root, in walk order.
    std::vector<std::string> relative(const std::vector<Find::file_info>& entries) const {
        // Keeps order and repeats, so tests about order or about an entry being reported twice use
        // this rather than `walked`. The extra 1 drops the slash after the root: with root "/t",
        // "/t/d/x" becomes "d/x".
        std::vector<std::string> names;
        for (const auto& [path, st] : entries) {
            names.push_back(path.substr(root().size() + 1));
        }
        return names;
    }
    // The set hides the file system's listing order, but also any entry reported twice.
    std::set<std::string> walked(Find::Settings::t settings) const {
        std::vector<std::string> names = relative(Find::find_all(root(), std::move(settings)));
        return {names.begin(), names.end()};
    }
    // The names of `dir` below the root in the order the system lists them.
    std::vector<std::string> listed(const std::string& dir) const {
        U::dir_handle h = U::opendir(dir.empty() ? root() : scratch.path(dir));
        std::vector<std::string> names;
        // The end of the listing arrives as an exception, which `may_eof` turns into an empty
        // optional that ends the loop.
        while (std::optional<std::string> n =
                   plinth::In_channel::may_eof([&] { return U::readdir(h); })) {
            if (*n != "." && *n != "..") {
                names.push_back(dir.empty() ? *n : dir + "/" + *n);
            }
        }
        U::closedir(h);
        return names;
    }
};

TEST_F(FindTest, EmptyDirectoryEndsAtOnceAndClosesTheWalker) {
    // The call that finds nothing left also closes the walker. Calling `next` again is then a
    // failed assertion, while `close` is still accepted.
    Find::t w = Find::create(root());
    EXPECT_EQ(Find::next(w), std::nullopt);
    EXPECT_TRUE(w.closed);
    EXPECT_TRUE(raised([&] { Find::next(w); }).starts_with("(Assert_failure find "));
    Find::close(w);
    // The root is opened by `create` itself, and a failure there is raised even with the settings
    // that ignore errors.
    EXPECT_EQ(raised([] { Find::create("/no/such/dir", Find::Settings::ignoring_errors()); }),
              "(Unix.Unix_error\"No such file or directory\"opendir\"((dirname /no/such/dir))\")");
}

TEST_F(FindTest, DepthLimits) {
    build({"f1", "d1/", "d1/f2", "d1/d2/", "d1/d2/f3"});
    struct Case {
        std::optional<int64_t> limit;
        std::set<std::string> expected;
    };
    // The limit counts the directories between the root and an entry. With 1, d1/d2 is still
    // reported, at depth 1, but not entered, so d1/d2/f3 at depth 2 is missing.
    const Case cases[] = {
        {0, {"f1", "d1"}},
        {1, {"f1", "d1", "d1/f2", "d1/d2"}},
        {std::nullopt, {"f1", "d1", "d1/f2", "d1/d2", "d1/d2/f3"}},
    };
    for (const Case& c : cases) {
        Find::Settings::t s;
        s.depth_limit = c.limit;
        // The -1 merely labels the unlimited case in a failure message.
        EXPECT_EQ(walked(s), c.expected) << c.limit.value_or(-1);
    }
}

TEST_F(FindTest, SymbolicLinksToDirectories) {
    build({"real/", "real/x", "link->real", "real/loop->../real"});
    const std::vector<Find::file_info> plain = Find::find_all(root());
    const std::map<std::string, U::file_kind> kinds{{"real", U::file_kind::S_DIR},
                                                    {"real/x", U::file_kind::S_REG},
                                                    {"link", U::file_kind::S_LNK},
                                                    {"real/loop", U::file_kind::S_LNK}};
    // Without following, a link is reported as a link and never entered, so the walk ends although
    // real/loop points back at its parent.
    for (const auto& [path, st] : plain) {
        EXPECT_EQ(st.st_kind, kinds.at(path.substr(root().size() + 1))) << path;
    }
    EXPECT_EQ(walked(Find::Settings::standard()),
              (std::set<std::string>{"real", "real/x", "link", "real/loop"}));

    // Followed: the directory is entered once, under the name met first, and the loop ends.
    Find::Settings::t follow;
    follow.follow_symlinks = true;
    const std::set<std::string> names = walked(follow);
    // "real" and "link" lead to the same directory, so whichever is listed first wins. If that is
    // "link", the result is link and link/x; the other name and the loop are dropped as already
    // seen.
    const std::string first = listed("")[0];
    EXPECT_EQ(names, (std::set<std::string>{first, first + "/x"}));
}

TEST_F(FindTest, HardLinksAreReportedOnce) {
    build({"h1", "h2=>h1"});
    // Both names share one inode, so the second one met is taken for a repeat. Comparing a vector
    // instead of a set would also expose a double report.
    EXPECT_EQ(relative(Find::find_all(root())), std::vector<std::string>{listed("")[0]});
}

TEST_F(FindTest, FilterAndPrune) {
    build({"skip/", "skip/inner", "keep/", "keep/inner", "file"});
    std::set<std::string> asked;
    Find::Settings::t s;
    // The filter decides what is reported, not what is entered: both directories are refused here,
    // yet their inner files still appear.
    s.filter = [&](const Find::file_info& e) {
        asked.insert(e.first.substr(root().size() + 1));
        return e.second.st_kind != U::file_kind::S_DIR;
    };
    EXPECT_EQ(walked(s), (std::set<std::string>{"skip/inner", "keep/inner", "file"}));
    s.prune = [](const Find::file_info& e) { return e.first.ends_with("skip"); };
    asked.clear();
    EXPECT_EQ(walked(s), (std::set<std::string>{"keep/inner", "file"}));
    // A pruned directory is neither entered nor offered to the filter, so "skip" and "skip/inner"
    // are both absent from the names asked about.
    EXPECT_EQ(asked, (std::set<std::string>{"keep", "keep/inner", "file"}));
}

TEST_F(FindTest, EntryRemovedBetweenListingAndExamining) {
    build({"a", "b"});
    // Taken once and used for every round below; each round recreates order[1] and counts on it
    // being listed second again.
    const std::vector<std::string> order = listed("");
    const std::string gone = scratch.path(order[1]);
    // Examining the first entry removes the second, already listed.
    auto settings = [&](Find::error_handler h) {
        Find::Settings::t s;
        s.on_stat_failure = std::move(h);
        // `prune` is used as a hook that runs after the first entry has been examined and before
        // the second is. Returning false leaves the walk itself unchanged.
        s.prune = [gone](const Find::file_info&) {
            std::remove(gone.c_str());
            return false;
        };
        return s;
    };
    const std::string stat_error =
        "(Unix.Unix_error\"No such file or directory\"lstat\"((filename " + gone + "))\")";

    build({order[1]});
    EXPECT_EQ(relative(Find::find_all(root(), settings(Find::Ignore_error{}))),
              std::vector<std::string>{order[0]});

    build({order[1]});
    std::vector<std::string> handled;
    EXPECT_EQ(
        relative(Find::find_all(root(), settings(Find::Call_handler{
                                            [&](const std::string& p) { handled.push_back(p); }}))),
        std::vector<std::string>{order[0]});
    // The handler is given the full path of the missing entry, and the walk carries on afterwards.
    EXPECT_EQ(handled, std::vector<std::string>{gone});

    build({order[1]});
    testing::internal::CaptureStderr();
    Find::find_all(root(), settings(Find::Print_error{}));
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with(
        "unable to stat " + gone + " - (Unix.Unix_error \"No such file or directory\" lstat"));

    // Raised: the handle is closed, every further `next` fails, `close` still works.
    build({order[1]});
    // Nothing fails at creation or on the first entry; the error comes out of the `next` that
    // examines the removed one.
    Find::t w = Find::create(root(), settings(Find::Raise_error{}));
    EXPECT_TRUE(Find::next(w).has_value());
    EXPECT_EQ(raised([&] { Find::next(w); }), stat_error);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(raised([&] { Find::next(w); }),
                  "(Unix.Unix_error\"Bad file descriptor\"readdir\"((dir_handle -1))\")");
    }
    // The error closed the directory handle without marking the walker as closed. That mark, and
    // the emptying of the pending list, are left to `close`.
    EXPECT_FALSE(w.closed);
    Find::close(w);
    EXPECT_TRUE(w.closed);
    EXPECT_TRUE(w.pending_dirs.empty());
}

TEST_F(FindTest, UnreadableDirectoryInAChildWithoutPrivilege) {
    build({"locked/", "locked/x", "f"});
    // The child may give up root and run as another user, who needs read and search permission on
    // the root directory to walk it at all.
    ASSERT_EQ(::chmod(root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(scratch.path("locked").c_str(), 0), 0);
    const std::string locked = scratch.path("locked");
    // A forked child is used because a process that gives up root with setuid cannot take it back,
    // and the tests that follow would run without it. The group is changed first, since after
    // setuid the right to do so is gone.
    EXPECT_TRUE(test::holds_in_child([&] {
        // Root reads every directory.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return false;
        }
        const bool raises =
            raised([&] { Find::find_all(root()); }) ==
            "(Unix.Unix_error\"Permission denied\"opendir\"((dirname " + locked + "))\")";
        // Ignoring errors loses only the contents: "locked" itself is still reported, because
        // examining it needs no permission on the directory itself, while locked/x cannot be
        // listed.
        return raises &&
               walked(Find::Settings::ignoring_errors()) == std::set<std::string>{"locked", "f"};
    }));
    // With mode 0 an unprivileged owner could not list the directory to remove what is in it.
    ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
}

// A walker moved by any road walks on as the original would: fresh, or inside a
// subdirectory; the moved-from one is destroyed before the moved-to one goes on.
TEST_F(FindTest, MovedWalkerWalksOnFromItsRoot) {
    build({"a/", "a/x", "a/b/", "a/b/y", "z"});
    auto paths = [](const std::vector<Find::file_info>& entries) {
        std::vector<std::string> p;
        for (const auto& e : entries) {
            p.push_back(e.first);
        }
        return p;
    };
    // The reference walk, made without any move; every moved walk must give the same full paths in
    // the same order.
    const std::vector<std::string> whole = paths(Find::find_all(root()));
    // A same-named directory in the working directory must not be walked instead.
    test::Temp_tree elsewhere;
    U::mkdir(elsewhere.path("a"));
    test::append_bytes(elsewhere.path("a/outside"), "");
    // Declared after `elsewhere`, so it is destroyed first: the process leaves that directory
    // before the scratch tree goes away, also when an assertion ends the test early.
    struct back_to {
        std::string dir;
        ~back_to() { U::chdir(dir); }
    } restore{U::getcwd()};
    U::chdir(elsewhere.dir());

    struct mover {
        const char* name;
        // Takes the walker by value, so the call itself already moves it once before the road
        // under test moves it again.
        std::function<std::vector<Find::file_info>(Find::t)> walk_moved;
    };
    const std::vector<mover> movers = {
        {"construction",
         [](Find::t w) {
             Find::t to(std::move(w));
             return Find::to_list(to);
         }},
        {"optional emplace",
         [](Find::t w) {
             std::optional<Find::t> to;
             to.emplace(std::move(w));
             return Find::to_list(*to);
         }},
        {"make_unique",
         [](Find::t w) {
             auto to = std::make_unique<Find::t>(std::move(w));
             return Find::to_list(*to);
         }},
        {"vector growth",
         [](Find::t w) {
             std::vector<Find::t> v;
             v.push_back(std::move(w));
             // Asking for more than the capacity forces new storage, so the element is transferred
             // and the old one destroyed.
             v.reserve(v.capacity() + 1);
             return Find::to_list(v.front());
         }},
        {"function return",
         [](Find::t w) {
             // A by-value parameter cannot be elided on return, so this moves into the result.
             auto pass = [](Find::t x) { return x; };
             Find::t to = pass(std::move(w));
             return Find::to_list(to);
         }},
        {"assignment",
         [this](Find::t w) {
             // The target is a live walk on another directory, so the assignment has an open
             // handle to give up.
             Find::t to = Find::create(root() + "/a");
             // A copy shares the stream, so it shows whether the walk written over closed it.
             const U::dir_handle replaced = to.current_handle.get();
             to = std::move(w);
             EXPECT_EQ(replaced.get(), nullptr);
             return Find::to_list(to);
         }},
    };
    for (const mover& m : movers) {
        // The tree has five entries. After 0 the walker is fresh; after 3 it has passed both
        // entries of the root and one of the two in "a", so it is moved while inside a
        // subdirectory with "a/b" still to be entered.
        for (size_t taken : {size_t{0}, size_t{3}}) {
            SCOPED_TRACE(std::string(m.name) + " after " + std::to_string(taken));
            Find::t w = Find::create(root());
            std::vector<Find::file_info> entries;
            for (size_t i = 0; i < taken; ++i) {
                entries.push_back(*Find::next(w));
            }
            std::vector<Find::file_info> rest;
            // A walker that resolved names against the working directory could fail here, and
            // `raised` turns that into a readable mismatch.
            EXPECT_EQ(raised([&] { rest = m.walk_moved(std::move(w)); }), "no exception");
            entries.insert(entries.end(), rest.begin(), rest.end());
            EXPECT_EQ(paths(entries), whole);
        }
    }
}

TEST_F(FindTest, WalkOrder) {
    build({"a", "d/", "d/b", "e/", "e/c"});
    // A directory's entries in listing order, then the directories last found first.
    std::vector<std::string> expected = listed("");
    std::vector<std::string> dirs;
    std::copy_if(expected.begin(), expected.end(), std::back_inserter(dirs),
                 [](const std::string& n) { return n != "a"; });
    // If the root lists d, a, e, the directories are d, e, and the walk goes on with e/c and then
    // d/b: the pending directories are taken as a stack.
    for (auto d = dirs.rbegin(); d != dirs.rend(); ++d) {
        expected.push_back(*d + "/" + (*d == "d" ? "b" : "c"));
    }
    Find::t w = Find::create(root());
    EXPECT_EQ(relative(Find::to_list(w)), expected);

    // The first walker is used up, so the fold needs a new one. It counts a, d, d/b, e and e/c.
    Find::t counted = Find::create(root());
    EXPECT_EQ(Find::fold(counted, 0, [](int n, const Find::file_info&) { return n + 1; }), 5);
}

}  // namespace
}  // namespace plinth_extended
