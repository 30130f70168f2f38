#include "base/sexp/core/small_pool.hpp"

#include <atomic>
#include <mutex>
#include <system_error>
#include <utility>

#include <pthread.h>

namespace parenlib::Small_pool {

// How it works. A free cell holds the link to the next cell of its list; the head of a batch
// in the depot also holds the link to the next batch, so the smallest cell is 16 bytes and the
// depot needs no memory of its own. A thread's cache, per class, is a current list (at most
// a batch of cells, counted) and a spare batch:
// - allocate pops the current list; when it is empty, the spare becomes current, else a batch
//   of the depot, else the depot's loose cells, else the cells of a new block;
// - deallocate pushes onto the current list; once that holds a batch, it becomes the spare and
//   the old spare goes to the depot.
// A thread's first refill or free registers a thread-exit destructor (a pthread key's, which
// runs after the thread's C++ destructors, so cells they free are caught too). It moves the
// spares to the depot and the current cells to the depot's loose lists, which become a batch
// whenever they hold a batch's worth. A cell freed after that registers again, and the system
// runs the key destructors once more.

namespace detail {
constinit thread_local thread_cache cache{};
}  // namespace detail

namespace {

using detail::batch_cells;
using detail::cache;
using detail::cell;
using detail::classes;
using detail::granule;
using detail::smallest_class;
using detail::thread_cache;

constinit std::atomic<std::size_t> carved{0};

void flush_thread(void*) noexcept;

struct depot {
    std::mutex lock;
    cell* full[classes] = {};
    cell* loose[classes] = {};
    std::uint32_t loose_count[classes] = {};
    pthread_key_t exit_key;

    depot() {
        if (int e = pthread_key_create(&exit_key, &flush_thread); e != 0) {
            throw std::system_error(e, std::generic_category(), "Small_pool");
        }
    }

    // Requires: the lock is held.
    void push_batch(std::size_t c, cell* head) noexcept {
        head->next_batch = full[c];
        full[c] = head;
    }
};

depot& shared() {
    static depot* d = new depot;  // never destroyed: cells are freed until the very end
    return *d;
}

void register_thread() {
    thread_cache& tc = cache;
    if (!tc.registered) {
        tc.registered = pthread_setspecific(shared().exit_key, &tc) == 0;
    }
}

void flush_thread(void*) noexcept {
    thread_cache& tc = cache;
    tc.registered = false;
    depot& d = shared();
    std::lock_guard guard(d.lock);
    for (std::size_t c = smallest_class; c < classes; ++c) {
        if (cell* s = std::exchange(tc.spare[c], nullptr)) {
            d.push_batch(c, s);
        }
        for (cell* x = std::exchange(tc.current[c], nullptr); x != nullptr;) {
            cell* next = x->next;
            x->next = d.loose[c];
            d.loose[c] = x;
            if (++d.loose_count[c] == batch_cells[c]) {
                d.push_batch(c, std::exchange(d.loose[c], nullptr));
                d.loose_count[c] = 0;
            }
            x = next;
        }
        tc.count[c] = 0;
    }
}

// The current list of class c is empty: fills it and returns its head.
cell* refill(std::size_t c) {
    thread_cache& tc = cache;
    if (tc.spare[c] != nullptr) {
        tc.count[c] = batch_cells[c];
        return tc.current[c] = std::exchange(tc.spare[c], nullptr);
    }
    register_thread();
    depot& d = shared();
    {
        std::lock_guard guard(d.lock);
        if (cell* b = d.full[c]) {
            d.full[c] = b->next_batch;
            tc.count[c] = batch_cells[c];
            return tc.current[c] = b;
        }
        if (d.loose[c] != nullptr) {
            tc.count[c] = std::exchange(d.loose_count[c], 0);
            return tc.current[c] = std::exchange(d.loose[c], nullptr);
        }
    }
    auto* block = static_cast<unsigned char*>(::operator new(block_bytes));
    carved.fetch_add(1, std::memory_order_relaxed);
    const std::size_t size = c * granule;
    const std::uint32_t n = batch_cells[c];
    cell* head = nullptr;
    for (std::size_t i = n; i-- > 0;) {
        auto* x = reinterpret_cast<cell*>(block + i * size);
        x->next = head;
        head = x;
    }
    tc.count[c] = n;
    return tc.current[c] = head;
}

}  // namespace

namespace detail {

void* allocate_slow(std::size_t bytes) {
    if (!pooled || bytes > max_bytes) {
        return ::operator new(bytes);
    }
    const std::size_t c = class_of(bytes);
    cell* x = refill(c);
    cache.current[c] = x->next;
    --cache.count[c];
    return x;
}

void deallocate_slow(void* p, std::size_t bytes) noexcept {
    if (!pooled || bytes > max_bytes) {
        ::operator delete(p, bytes);
        return;
    }
    const std::size_t c = class_of(bytes);
    thread_cache& tc = cache;
    register_thread();
    auto* x = static_cast<cell*>(p);
    x->next = tc.current[c];
    tc.current[c] = x;
    if (++tc.count[c] < batch_cells[c]) {
        return;
    }
    // A whole batch: it becomes the spare, an older spare goes to the depot.
    if (cell* old = std::exchange(tc.spare[c], tc.current[c])) {
        depot& d = shared();
        std::lock_guard guard(d.lock);
        d.push_batch(c, old);
    }
    tc.current[c] = nullptr;
    tc.count[c] = 0;
}

}  // namespace detail

std::size_t blocks() noexcept {
    return carved.load(std::memory_order_relaxed);
}

}  // namespace parenlib::Small_pool
