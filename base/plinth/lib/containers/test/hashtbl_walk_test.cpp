// Removals from inside a walk: whatever block of the bucket tree the walk stands on, and
// whichever binding the callback takes out, the walk reports only pairs that were bound, and
// every key and data reference it handed out keeps its object unchanged until the walk ends.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hash_set.hpp"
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

// A walk whose function moves another table into the walked variable stays memory-safe: the
// trees it stood on wait for its end, and it goes no further than the buckets there are. Every
// binding it reports is one of either table, and the variable ends as the table moved in.
TEST(PlinthHashtbl, MovingATableIntoTheWalkedVariableKeepsTheWalkSafe) {
    const auto hashable = H::Hashable::of_key<test::Constant_hash_key>();
    // One bucket tree of 40 bindings (k bound to 10k), walked over 128 buckets.
    const auto make_old = [&] {
        auto t = H::create<int64_t, int64_t>(hashable);
        for (int64_t k = 0; k < 40; ++k) {
            H::set(t, k, 10 * k);
        }
        return t;
    };
    using tbl = decltype(make_old());
    // Smaller and larger than the old table; keys from 1000 up, bound to 10k.
    struct replacement {
        const char* name;
        int64_t buckets;
        int64_t bindings;
    };
    const std::vector<replacement> replacements = {{"one bucket", 1, 3},
                                                   {"1024 buckets", 1024, 50}};
    using visit = std::function<void(int64_t k, int64_t d)>;
    struct walk {
        const char* name;
        std::function<void(tbl& t, const visit& v)> run;
    };
    const std::vector<walk> walks = {
        {"iter",
         [](tbl& t, const visit& v) {
             H::iter(t, [&](const int64_t& k, const int64_t& d) { v(k, d); });
         }},
        {"fold",
         [](tbl& t, const visit& v) {
             H::fold(t, 0, [&](const int64_t& k, const int64_t& d, int acc) {
                 v(k, d);
                 return acc;
             });
         }},
        {"existsi",
         [](tbl& t, const visit& v) {
             H::existsi(t, [&](const int64_t& k, const int64_t& d) {
                 v(k, d);
                 return false;
             });
         }},
        {"mapi",
         [](tbl& t, const visit& v) {
             H::mapi(t, [&](const int64_t& k, const int64_t& d) {
                 v(k, d);
                 return d;
             });
         }},
        {"Hash_set.iter",
         [](tbl&, const visit& v) {
             using Set = Hash_set::Make<test::Constant_hash_key>;
             auto s = Set::create();
             for (int64_t k = 0; k < 40; ++k) {
                 Hash_set::add(s, k);
             }
             int64_t calls = 0;
             Hash_set::iter(s, [&](const int64_t& k) {
                 v(k, 10 * k);
                 // Here the set is the walked value: another moves into it.
                 if (calls++ == 5) {
                     s = Set::of_list({1000});
                 }
             });
         }},
    };
    for (const replacement& r : replacements) {
        for (const walk& w : walks) {
            SCOPED_TRACE(std::string(w.name) + ", " + r.name);
            tbl t = make_old();
            int64_t calls = 0;
            std::vector<std::string> faults;
            w.run(t, [&](int64_t k, int64_t d) {
                if (d != 10 * k || !((k >= 0 && k < 40) || (k >= 1000 && k < 1000 + r.bindings))) {
                    faults.push_back(std::to_string(k) + " bound to " + std::to_string(d));
                }
                if (calls++ == 5) {
                    auto fresh = H::create<int64_t, int64_t>(hashable, {.size = r.buckets});
                    for (int64_t j = 0; j < r.bindings; ++j) {
                        H::set(fresh, 1000 + j, 10 * (1000 + j));
                    }
                    t = std::move(fresh);
                }
            });
            EXPECT_TRUE(faults.empty()) << faults.front();
            EXPECT_GT(calls, 5);
            H::invariant(t);
        }
    }
}

// A walk whose function moves the walked table into another variable and then changes or drops
// that one: the walk's hold goes with the buckets, so the trees it stands on wait for its end.
// Every binding it reports was bound (in the table or by the function), every key and data
// reference it handed out keeps its value until it ends, and the new owner ends sound.
TEST(PlinthHashtbl, MovingTheWalkedTableAwayKeepsTheWalkSafe) {
    const auto hashable = H::Hashable::of_key<test::Constant_hash_string_key>();
    using tbl = decltype(H::create<std::string, std::string>(hashable));
    // One bucket tree of 40 bindings over 128 buckets, and a table of other keys.
    const auto make = [&](int64_t from, int64_t n) {
        auto t = H::create<std::string, std::string>(hashable);
        for (int64_t i = from; i < from + n; ++i) {
            H::set(t, walk_key(i), walk_data(i));
        }
        return t;
    };
    using visit = std::function<void(const std::string& k, const std::string& d)>;
    struct walk {
        const char* name;
        std::function<void(tbl& t, const visit& v)> run;
    };
    const std::vector<walk> walks = {
        {"iter", [](tbl& t, const visit& v) { H::iter(t, v); }},
        {"fold",
         [](tbl& t, const visit& v) {
             H::fold(t, 0, [&](const std::string& k, const std::string& d, int acc) {
                 v(k, d);
                 return acc;
             });
         }},
        {"existsi",
         [](tbl& t, const visit& v) {
             H::existsi(t, [&](const std::string& k, const std::string& d) {
                 v(k, d);
                 return false;
             });
         }},
        {"mapi",
         [](tbl& t, const visit& v) {
             H::mapi(t, [&](const std::string& k, const std::string& d) {
                 v(k, d);
                 return d;
             });
         }},
        {"filteri_inplace",
         [](tbl& t, const visit& v) {
             H::filteri_inplace(t, [&](const std::string& k, const std::string& d) {
                 v(k, d);
                 return true;
             });
         }},
        {"merge_into",
         [&](tbl& t, const visit& v) {
             auto dst = H::create<std::string, std::string>(hashable);
             H::merge_into(t, dst,
                           [&](const std::string& k, const std::string& d,
                               const std::optional<std::string>&) -> std::optional<std::string> {
                               v(k, d);
                               return std::nullopt;
                           });
         }},
    };
    struct disturbance {
        const char* name;
        std::function<void(std::optional<tbl>& u)> act;
    };
    const std::vector<disturbance> disturbances = {
        {"clears it", [](std::optional<tbl>& u) { H::clear(*u); }},
        {"removes its keys",
         [](std::optional<tbl>& u) {
             for (int64_t i = 0; i < 40; ++i) {
                 H::remove(*u, walk_key(i));
             }
         }},
        {"drops it", [](std::optional<tbl>& u) { u.reset(); }},
        {"moves another table into it", [&](std::optional<tbl>& u) { *u = make(100, 3); }},
        {"grows it",
         [&](std::optional<tbl>& u) {
             for (int64_t i = 200; i < 400; ++i) {
                 H::set(*u, walk_key(i), walk_data(i));
             }
         }},
    };
    for (const walk& w : walks) {
        for (const disturbance& d : disturbances) {
            SCOPED_TRACE(std::string(w.name) + ", whose function moves the table away and " +
                         d.name);
            tbl t = make(0, 40);
            std::optional<tbl> u;
            std::vector<handed_out> handed;
            std::vector<std::string> faults;
            w.run(t, [&](const std::string& k, const std::string& d_) {
                // Bound in the table walked, or by the function.
                bool bound = false;
                for (int64_t i = 0; i < 400 && !bound; ++i) {
                    bound = k == walk_key(i) && d_ == walk_data(i);
                }
                if (!bound) {
                    faults.push_back("reported (\"" + k + "\", \"" + d_ + "\")");
                }
                handed.push_back({&k, &d_, k, d_});
                if (handed.size() == 10) {
                    u.emplace(std::move(t));
                    d.act(u);
                }
                for (const handed_out& h : handed) {
                    if (*h.key != h.key_then || *h.data != h.data_then) {
                        faults.push_back("(\"" + h.key_then + "\", \"" + h.data_then +
                                         "\") became (\"" + *h.key + "\", \"" + *h.data + "\")");
                    }
                }
            });
            EXPECT_TRUE(faults.empty())
                << faults.size() << " faults, the first: " << faults.front();
            EXPECT_GE(handed.size(), 10U);
            H::invariant(t);
            if (u.has_value()) {
                H::invariant(*u);
            }
        }
    }
}

}  // namespace
}  // namespace plinth
