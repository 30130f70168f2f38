#include "base/plinth/lib/containers/queue.hpp"

#include <utility>
#include <vector>

#include "base/sexp/core/exn_converter.hpp"

namespace plinth::Plinth_queue {

namespace {
struct deferred {
    void* cells;
    void (*free)(void*);
};
// What this thread's running traversals keep alive.
thread_local std::vector<deferred> kept;
}  // namespace

void detail::defer_free(void* cells, void (*free)(void*)) {
    kept.push_back({cells, free});
}

detail::walking::~walking() {
    if (--walks != 0) {
        return;
    }
    // Taken out first: freeing an element may run code that traverses and defers again.
    std::vector<deferred> now = std::exchange(kept, {});
    for (const deferred& d : now) {
        d.free(d.cells);
    }
}

void register_exceptions() {
    parenlib::Conv::Exn_converter::add_auto<Empty>(
        [](const Empty&) { return parenlib::Sexp::list({parenlib::Sexp::atom("Queue.Empty")}); });
}

}  // namespace plinth::Plinth_queue
