/*
 * Exercises the nano mutex first from a single thread, then against a second one, then under
 * contention. Failures are compared as text through error_of and the mutex's whole state through
 * text, so matching free_form shows that no holder, waiter count or blocker is left behind. The
 * misuse cases check that a refused call leaves the holder in place. The load case repeats the
 * free-form check after joining its threads, when nothing else can be changing the mutex.
 */
#include "base/plinth/lib/system/nano_mutex.hpp"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

using testing_matchers::IsOk;

namespace N = Nano_mutex;

// The message of the error an Or_error holds, or "ok".
template <typename A>
std::string error_of(const Or_error::t<A>& r) {
    return r.is_error() ? Error::to_string_hum(r.error_value()) : "ok";
}

std::string text(const N::t& m) {
    return parenlib::Sexp::to_string_mach(N::sexp_of_t(m));
}

// The fields of a free mutex with no blocker.
constexpr const char* free_form =
    "((id_of_thread_holding_lock -1)(num_using_blocker 0)(blocker()))";

TEST(NanoMutex, LockUnlockAndTryLockOnAFreshMutex) {
    N::t m = N::create();
    N::invariant(m);
    EXPECT_THAT(N::lock(m), IsOk());
    EXPECT_TRUE(N::current_thread_has_lock(m));
    EXPECT_GE(m.get().id_of_thread_holding_lock, 0);
    N::invariant(m);
    EXPECT_THAT(N::unlock(m), IsOk());
    // The holder's id is -1 while the mutex is free, which is why the check on the held mutex
    // above asks for an id of at least 0.
    EXPECT_EQ(m.get().id_of_thread_holding_lock, -1);
    EXPECT_EQ(N::try_lock(m).ok_value(), N::try_lock_result::Acquired);
    EXPECT_THAT(N::unlock(m), IsOk());
    EXPECT_EQ(text(m), free_form);
    EXPECT_TRUE(N::equal(m, m));
    // Equality is by identity: both mutexes are free here, with the same field values, and still
    // differ.
    EXPECT_FALSE(N::equal(m, N::create()));
}

TEST(NanoMutex, MisuseIsAnErrorAndChangesNothing) {
    N::t m = N::create();
    EXPECT_EQ(error_of(N::unlock(m)).rfind("attempt to unlock an unlocked mutex: ", 0), 0u)
        << error_of(N::unlock(m));
    N::lock_exn(m);
    // Kept in full because try_lock by the holder must give this same error, not the Not_acquired
    // result that another thread gets.
    std::string relock = error_of(N::lock(m));
    EXPECT_EQ(relock.rfind("attempt to lock mutex by thread already holding it: ", 0), 0u)
        << relock;
    EXPECT_EQ(error_of(N::try_lock(m)), relock);
    EXPECT_TRUE(N::current_thread_has_lock(m));

    // The other thread only fills these strings; they are compared after the join, so the two
    // threads never use them at once.
    std::string from_other;
    std::string try_other;
    std::thread other([&] {
        from_other = error_of(N::unlock(m));
        try_other = N::try_lock(m).ok_value() == N::try_lock_result::Not_acquired ? "not" : "?";
    });
    other.join();
    EXPECT_EQ(from_other.rfind("attempt to unlock mutex held by another thread: ", 0), 0u)
        << from_other;
    EXPECT_EQ(try_other, "not");
    EXPECT_TRUE(N::current_thread_has_lock(m));
    N::invariant(m);
    N::unlock_exn(m);
}

TEST(NanoMutex, ErrorsCarryTheCallerAndTheMutex) {
    N::t m = N::create();
    std::string unlocked = error_of(N::unlock(m));
    std::string id = std::to_string(Plinth_thread::id(Plinth_thread::self()));
    EXPECT_EQ(unlocked,
              "attempt to unlock an unlocked mutex: ((current_thread_id " + id +
                  ")(mutex((id_of_thread_holding_lock -1)(num_using_blocker 0)(blocker()))))");
}

TEST(NanoMutex, CriticalSectionReleasesOnRaiseAndRefusesRelock) {
    N::t m = N::create();
    EXPECT_THROW(N::critical_section(m, [] { throw parenlib::Failure("body"); }),
                 parenlib::Failure);
    EXPECT_EQ(text(m), free_form);
    EXPECT_EQ(N::critical_section(m, [] { return 7; }), 7);
    N::lock_exn(m);
    bool ran = false;
    // This thread already holds the mutex, so critical_section must raise before it runs the body,
    // and must not release a lock it did not take.
    EXPECT_THROW(N::critical_section(m, [&] { ran = true; }), Info::Exn);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(N::current_thread_has_lock(m));
    N::unlock_exn(m);
}

struct load {
    int threads;
    int iterations;
    double pause;
};

TEST(NanoMutexThreads, MutualExclusionUnderLoad) {
    // Both rows with a pause make 1000 passes (10 x 100 and 100 x 10) of at least 1 ms under the
    // lock, so each row needs a second or more.
    for (const load& l :
         {load{2, 100, 0}, load{10, 100, 0}, load{10, 100, 0.001}, load{100, 10, 0.001}}) {
        N::t m = N::create();
        std::atomic<bool> inside{false};
        std::atomic<int> failures{0};
        std::vector<std::thread> ts;
        for (int i = 0; i < l.threads; ++i) {
            ts.emplace_back([&] {
                for (int k = 0; k < l.iterations; ++k) {
                    N::lock_exn(m);
                    // exchange returns the previous value, so true means another thread is between
                    // its lock and its unlock.
                    if (inside.exchange(true)) {
                        ++failures;  // lock multiply acquired
                    }
                    if (l.pause > 0) {
                        std::this_thread::sleep_for(std::chrono::duration<double>(l.pause));
                    }
                    // Cleared before the unlock; afterwards the next holder could still find true
                    // and count a failure that did not happen.
                    inside = false;
                    N::unlock_exn(m);
                }
            });
        }
        for (auto& t : ts) {
            t.join();
        }
        EXPECT_EQ(failures, 0) << l.threads << " threads";
        EXPECT_EQ(text(m), free_form) << l.threads << " threads";
        N::invariant(m);
    }
}

}  // namespace
}  // namespace plinth
