// Removals from inside a walk: whatever block of the bucket tree the walk stands on, and
// whichever binding the callback takes out, the walk reports only pairs that were bound, and
// every key and data reference it handed out keeps its object unchanged until the walk ends.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/test/test_keys.hpp"

namespace plinth {
namespace {

namespace H = Plinth_hashtbl;

// Longer than a string keeps in place, so a moved-from key or data is visibly empty.
std::string walk_key(int64_t i) {
    return "key-" + std::to_string(10 + i) + std::string(24, '.');
}
std::string walk_data(int64_t i) {
    return "data-" + std::to_string(10 + i) + std::string(24, '*');
}

struct handed_out {
    const std::string* key;
    const std::string* data;
    std::string key_then;
    std::string data_then;
};

TEST(PlinthHashtbl, RemovalsUnderAWalkKeepEveryHandedOutBindingWhole) {
    const auto hashable = H::Hashable::of_key<test::Constant_hash_string_key>();
    std::vector<std::string> faults;
    for (int64_t n = 2; n <= 12; ++n) {
        // Increasing and decreasing insertion give the tree different shapes.
        for (bool increasing : {true, false}) {
            for (int64_t at = 0; at < n; ++at) {
                for (int64_t removed = 0; removed < n; ++removed) {
                    const std::string name =
                        "size " + std::to_string(n) + (increasing ? " up" : " down") + ", visit " +
                        std::to_string(at) + ", remove " + std::to_string(removed);
                    auto tbl = H::create<std::string, std::string>(
                        hashable, {.allow_growth = false, .size = 1});
                    std::map<std::string, std::string> bound;
                    for (int64_t j = 0; j < n; ++j) {
                        const int64_t i = increasing ? j : n - 1 - j;
                        H::set(tbl, walk_key(i), walk_data(i));
                        bound[walk_key(i)] = walk_data(i);
                    }
                    std::vector<handed_out> handed;
                    auto fault = [&](const std::string& what) {
                        faults.push_back(name + ": " + what);
                    };
                    H::iter(tbl, [&](const std::string& k, const std::string& d) {
                        const auto it = bound.find(k);
                        if (it == bound.end() || it->second != d) {
                            fault("reported (\"" + k + "\", \"" + d + "\")");
                        }
                        handed.push_back({&k, &d, k, d});
                        if (static_cast<int64_t>(handed.size()) - 1 == at) {
                            H::remove(tbl, walk_key(removed));
                        }
                        for (const handed_out& h : handed) {
                            if (*h.key != h.key_then || *h.data != h.data_then) {
                                fault("(\"" + h.key_then + "\", \"" + h.data_then +
                                      "\") became (\"" + *h.key + "\", \"" + *h.data + "\")");
                            }
                        }
                    });
                    H::invariant(tbl);
                    if (H::length(tbl) != n - 1 || H::mem(tbl, walk_key(removed))) {
                        fault("the removal did not take");
                    }
                }
            }
        }
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
}

}  // namespace
}  // namespace plinth
