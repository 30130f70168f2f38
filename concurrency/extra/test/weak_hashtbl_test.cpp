/*
 * Checks a table that holds its data weakly: an entry should go once the last outside owner of its
 * data has gone. One list of scenarios is run against two instances, one whose finalisers run
 * inside the release and one whose finalisers are jobs queued on the scheduler. A scene pairs a
 * table with the owners that keep its data alive, and its state is compared as text after each
 * stage. For the queued instance the pending jobs must be run before that comparison, or dropped
 * keys still show as empty slots.
 */
#include "concurrency/extra/weak_hashtbl.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"

namespace nimbic {
namespace {

using plinth::unit;
using Block = plinth::Heap_block::t<std::string>;

// Finalisers run where the last owner goes, inside the release.
struct At_release {
    // The hook through which Make attaches a finaliser to stored data. With this one the entry is
    // already gone when the statement that drops the last owner ends, so the tests need no
    // scheduler.
    template <typename T, typename F>
    static void add_finalizer(const plinth::Heap_block::t<T>& block, F f) {
        plinth::Heap_block::on_release<T>(block, std::move(f));
    }
};
using Direct = Weak_hashtbl::Make<At_release>;

// Each call makes a new object, so two blocks with equal text are still different data.
Block block(const std::string& v) {
    return plinth::Heap_block::create_exn(std::make_unique<std::string>(v));
}

// A table and the outside owners of its data. `shown` reads keys 1 to 3: "-" for an absent
// key, "empty" for an empty slot, else the data, marked "(copy)" when it is not the very
// object last stored and still owned.
template <typename Inst>
struct Scene {
    typename Inst::template t<int64_t, std::string> table =
        Inst::template create<std::string>(plinth::Plinth_hashtbl::Poly::hashable<int64_t>());
    // Along with `others`, this is what keeps the data alive between stages; erasing a key here is
    // how a test lets its object go.
    std::map<int64_t, Block> owners;
    // Owners of objects that no key of `owners` names.
    std::vector<Block> others;
    int defaults = 0;
    std::string note;

    // The table gets the new object before the assignment to `owners` releases the old one. The
    // old object's finaliser therefore meets a key that already has newer data and must leave it
    // in place.
    void store(int64_t k, const std::string& v) {
        Block b = block(v);
        Inst::replace(table, k, b);
        owners[k] = b;
    }
    void drop(int64_t k) { owners.erase(k); }
    // The result is an owner, and `owners` is not updated here: a caller that drops the result of
    // a newly made object lets the entry go again. `defaults` counts how often new data had to be
    // made.
    Block find_or_add(int64_t k, const std::string& v) {
        return Inst::find_or_add(table, k, [&] {
            ++defaults;
            return block(v);
        });
    }
    std::string shown() {
        std::string s;
        for (int64_t k = 1; k <= 3; ++k) {
            s += std::to_string(k) + ":";
            // The lookup gives no data both for an absent key and for an empty slot, so `mem` is
            // needed to tell them apart. `d` owns the object while it is compared.
            std::optional<Block> d = Inst::find(table, k);
            if (!plinth::Plinth_hashtbl::mem(*table, k)) {
                s += "-";
            } else if (!d) {
                s += "empty";
            } else {
                auto o = owners.find(k);
                s += **d + (o != owners.end() && o->second == *d ? "" : "(copy)");
            }
            s += " ";
        }
        s += "defaults:" + std::to_string(defaults) + note;
        // A note belongs to one stage, so it is cleared once it has been reported.
        note.clear();
        return s;
    }
};

template <typename Inst>
struct Stage {
    // Stages of a scenario act on the same scene in order, so `expected` includes what the earlier
    // ones left behind, the count of defaults among it.
    const char* name;
    std::function<void(Scene<Inst>&)> act;
    // `Scene::shown` once the finalisers of what `act` dropped have run.
    std::string expected;
};

template <typename Inst>
struct Scenario {
    const char* name;
    std::vector<Stage<Inst>> stages;
};

// The expected texts hold for both instances because each runner lets the finalisers finish before
// it reads the scene.
template <typename Inst>
std::vector<Scenario<Inst>> scenarios() {
    using S = Scene<Inst>&;
    return {
        {"data leave with their last owner",
         {
             {"three keys, each with its own object",
              [](S s) {
                  s.store(1, "a");
                  s.store(2, "b");
                  s.store(3, "c");
              },
              "1:a 2:b 3:c defaults:0"},
             {"drop the first", [](S s) { s.drop(1); }, "1:- 2:b 3:c defaults:0"},
             {"drop the second", [](S s) { s.drop(2); }, "1:- 2:- 3:c defaults:0"},
             {"replace the third, dropping its old object", [](S s) { s.store(3, "d"); },
              "1:- 2:- 3:d defaults:0"},
             {"drop the fourth", [](S s) { s.drop(3); }, "1:- 2:- 3:- defaults:0"},
             {"find_or_add on live data",
              [](S s) {
                  s.store(1, "e");
                  // Key 1 still has a live owner, so "x" is never made and the count stays at 0.
                  Block got = s.find_or_add(1, "x");
                  s.note = got == s.owners[1] ? " same" : " other";
              },
              "1:e 2:- 3:- defaults:0 same"},
         }},
        {"stale finalisers leave a newer entry alone",
         {
             {"remove a key, then add it again",
              [](S s) {
                  s.store(1, "a");
                  // This second owner keeps "a" alive after `store` overwrites owners[1]. The next
                  // stage can then release "a" while key 1 already holds "b".
                  s.others.push_back(s.owners[1]);
                  Inst::remove(s.table, 1);
                  s.store(1, "b");
              },
              "1:b 2:- 3:- defaults:0"},
             {"drop the object of the removed entry", [](S s) { s.others.clear(); },
              "1:b 2:- 3:- defaults:0"},
             {"store one object twice, then drop it",
              [](S s) {
                  // Storing the object the key already has must not stop a single drop from
                  // removing the entry.
                  Inst::replace(s.table, 1, s.owners[1]);
                  s.drop(1);
              },
              "1:- 2:- 3:- defaults:0"},
         }},
        {"a failing default leaves an empty slot",
         {
             {"find_or_add whose default raises",
              [](S s) {
                  try {
                      // The table is called directly, past the counting helper, so `defaults`
                      // stays at 0. The throw leaves the key present without data, which reads as
                      // "empty".
                      Inst::find_or_add(s.table, 2,
                                        []() -> Block { throw parenlib::Failure("no data"); });
                  } catch (const parenlib::Failure& e) {
                      s.note = " raised " + e.message();
                  }
              },
              "1:- 2:empty 3:- defaults:0 raised no data"},
             {"find_or_add fills the slot again",
              [](S s) {
                  // The first call makes "f" and raises the count to 1; `owners` then keeps it
                  // alive, so the second call returns the same object and never makes "x".
                  s.owners[2] = s.find_or_add(2, "f");
                  s.note = s.find_or_add(2, "x") == s.owners[2] ? " same" : " other";
              },
              "1:- 2:f 3:- defaults:1 same"},
             {"drop it", [](S s) { s.drop(2); }, "1:- 2:- 3:- defaults:1"},
         }},
    };
}

TEST(WeakHashtblAtRelease, Scenarios) {
    for (const Scenario<Direct>& sc : scenarios<Direct>()) {
        // A new scene for each scenario starts the count and the keys afresh.
        Scene<Direct> scene;
        for (const Stage<Direct>& st : sc.stages) {
            st.act(scene);
            EXPECT_EQ(scene.shown(), st.expected) << sc.name << ": " << st.name;
        }
    }
}

TEST(WeakHashtblAtRelease, DataDoNotKeepTheTableAlive) {
    auto table = Direct::create<std::string>(plinth::Plinth_hashtbl::Poly::hashable<int64_t>());
    Block b = block("a");
    Direct::replace(table, 1, b);
    // Watches the table without owning it. If the finaliser attached to `b` owned the table, the
    // table would outlive the reset below.
    std::weak_ptr gone = table;
    table.reset();
    EXPECT_TRUE(gone.expired());
    // Its finaliser now finds no table.
    b.reset();
}

// Determined once every finaliser job queued before the call has run: the queue is run in
// order, as jobs of the same priority.
Deferred::t<unit> queued_jobs_run() {
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
    Ivar::t<unit> done = Ivar::create<unit>();
    // The job goes to the back of the queue, so filling `done` means that the earlier ones have
    // run. Jobs queued after this call are not covered.
    Unix_scheduler::post_finalizer(s, Unix_scheduler::current_execution_context(s),
                                   [done] { Ivar::fill(done, unit{}); });
    return Ivar::read(done);
}

TEST(WeakHashtblUnit, ScenariosOnceTheQueuedJobsRun) {
    using Unit = Weak_hashtbl::Unit;
    auto scene = std::make_shared<Scene<Unit>>();
    std::vector<test::Step> steps;
    steps.push_back({"a dropped key reads empty until its finaliser job runs",
                     [scene] {
                         scene->store(1, "a");
                         // The scene is read within the same job, before the scheduler can run the
                         // finaliser, so the key is still there while its data are gone.
                         scene->drop(1);
                         return Deferred::return_(scene->shown());
                     },
                     "1:empty 2:- 3:- defaults:0"});
    steps.push_back({"and is then absent",
                     [scene] {
                         return Deferred::map(queued_jobs_run(),
                                              [scene](unit) { return scene->shown(); });
                     },
                     "1:- 2:- 3:- defaults:0"});
    for (const Scenario<Unit>& sc : scenarios<Unit>()) {
        bool first = true;
        for (const Stage<Unit>& st : sc.stages) {
            steps.push_back({std::string(sc.name) + ": " + st.name,
                             [scene, act = st.act, first] {
                                 if (first) {
                                     *scene = Scene<Unit>{};
                                 }
                                 act(*scene);
                                 // The wait is asked for after `act`, so it comes behind the
                                 // finalisers that `act` queued.
                                 return Deferred::map(queued_jobs_run(),
                                                      [scene](unit) { return scene->shown(); });
                             },
                             st.expected});
            first = false;
        }
    }
    test::expect_steps(std::move(steps));
}

}  // namespace
}  // namespace nimbic
