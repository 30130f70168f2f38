/*
 * Grants and releases the lock through one signed count of holders: 0 is free, each reader adds 1,
 * and a writer sets -1. After `create`, each function reads and changes the counts under the
 * mutex, which a blocked thread gives up during its condition wait. A release hands nothing over:
 * it wakes threads that test the count again, so a thread that arrives meanwhile may go first.
 */
#include "base/plinth/extended/lib/system/threads/rw_mutex.hpp"

namespace plinth_extended::Rw_mutex {

namespace {

using lock_t = std::unique_lock<std::mutex>;

}  // namespace

t create(pref p) {
    return t(std::make_shared<detail::state>(p));
}

void r_lock(const t& rw) {
    detail::state& s = rw.get();
    lock_t lock(s.mutex);
    switch (s.preference) {
    case pref::Readers:
        if (s.holders < 0) {
            ++s.waiting_readers;
            s.readers_cond.wait(lock, [&] { return s.holders >= 0; });
            --s.waiting_readers;
        }
        break;
    case pref::Writers:
        // With one reader inside and one writer waiting, `holders` is 1 and `waiting_writers` is
        // 1, so a further reader blocks here.
        if (s.holders < 0 || s.waiting_writers > 0) {
            ++s.waiting_readers;
            s.readers_cond.wait(lock, [&] { return s.holders >= 0 && s.waiting_writers == 0; });
            --s.waiting_readers;
        }
        break;
    case pref::NoPref:
        s.readers_cond.wait(lock, [&] { return s.holders >= 0; });
        break;
    }
    ++s.holders;
}

void r_unlock(const t& rw) {
    detail::state& s = rw.get();
    lock_t lock(s.mutex);
    --s.holders;
    if (s.holders != 0) {
        return;
    }
    if (s.preference == pref::NoPref) {
        // One wake is enough: readers sleep only during a write hold and its release wakes them
        // all, so only writers can be asleep now. If a new reader slips in first, its own release
        // wakes again.
        s.readers_cond.notify_one();
    } else if (s.waiting_writers > 0) {
        s.writers_cond.notify_one();
    }
}

void w_lock(const t& rw) {
    detail::state& s = rw.get();
    lock_t lock(s.mutex);
    if (s.preference == pref::NoPref) {
        s.readers_cond.wait(lock, [&] { return s.holders == 0; });
    } else if (s.holders != 0) {
        ++s.waiting_writers;
        s.writers_cond.wait(lock, [&] { return s.holders == 0; });
        // Until this runs the woken writer still counts as waiting, so under `Writers` new readers
        // stay out between the release and its turn.
        --s.waiting_writers;
    }
    s.holders = -1;
}

void w_unlock(const t& rw) {
    detail::state& s = rw.get();
    lock_t lock(s.mutex);
    s.holders = 0;
    // The preferred side when it waits, else the other; without a preference, the readers. A
    // side that does not wait has nobody to wake.
    const bool writer_next = s.preference == pref::Writers
                                 ? s.waiting_writers > 0
                                 : s.preference == pref::Readers && s.waiting_readers == 0;
    if (writer_next) {
        s.writers_cond.notify_one();
    } else {
        s.readers_cond.notify_all();
    }
}

bool try_r_lock(const t& rw) {
    detail::state& s = rw.get();
    lock_t lock(s.mutex);
    bool free_for_reading =
        s.holders >= 0 && (s.preference != pref::Writers || s.waiting_writers == 0);
    if (free_for_reading) {
        ++s.holders;
    }
    return free_for_reading;
}

bool try_w_lock(const t& rw) {
    detail::state& s = rw.get();
    lock_t lock(s.mutex);
    bool free_for_writing =
        s.holders == 0 && (s.preference != pref::Readers || s.waiting_readers == 0);
    if (free_for_writing) {
        s.holders = -1;
    }
    return free_for_writing;
}

detail::counts detail::counts_of(const t& rw) {
    detail::state& s = rw.get();
    lock_t lock(s.mutex);
    return {s.holders, s.waiting_readers, s.waiting_writers};
}

}  // namespace plinth_extended::Rw_mutex
