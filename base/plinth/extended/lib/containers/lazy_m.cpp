#include "base/plinth/extended/lib/containers/lazy_m.hpp"

#include "base/plinth/extended/lib/containers/detail/short_stack.hpp"
#include "base/sexp/conv/exn_magic.hpp"

// How it works: a pending cell's `start` either computes its outcome at once (`of_fun`, whose
// function may force other cells itself) or names a cell to wait for (`bind`, `map`). The loop
// of `evaluate` keeps the cells waiting on a stack, innermost on top, each held by its own
// waiter's `awaited` reference and the outermost by the caller of `force`; it starts what is
// waited for when that is pending, and otherwise hands its outcome back to the waiter, which
// either finishes or names the next cell to wait for. A waiting cell that only passes on the
// outcome of a new cell (`bind`'s second step) and that nothing but its waiter holds is skipped:
// the waiter waits for the new cell instead. So a run of such steps, as a lazy list passing
// over rejected elements makes, does not grow the stack.

namespace plinth_extended::Lazy_m {

void detail::register_exceptions() {
    parenlib::Exn_magic::register_(Undefined(), "Lazy_m.Undefined");
}

void detail::cell_base::fail(std::exception_ptr e) noexcept {
    state = phase::raised;
    exn = std::move(e);
    becoming = false;
    awaited = {};
}

std::exception_ptr detail::cell_base::awaited_failure() const {
    switch (awaited->state) {
    case phase::raised:
        return awaited->exn;
    case phase::running:
        return std::make_exception_ptr(Undefined());
    default:
        return nullptr;
    }
}

void detail::evaluate(cell_base& root) noexcept {
    plinth_extended::detail::short_stack<cell_base*, 16> waiting;
    cell_base* cur = &root;
    try {
        request r = cur->start();
        for (;;) {
            if (r == request::done) {
                if (waiting.empty()) {
                    return;
                }
                cur = waiting.top();
                waiting.pop();
                if (cur->becoming) {
                    cur->take_over();
                } else {
                    r = cur->resume();
                }
                continue;
            }
            cell_base* next = cur->awaited.get();
            if (next->state != phase::pending) {
                if (r == request::become) {
                    cur->take_over();
                    r = request::done;
                } else {
                    r = cur->resume();
                }
                continue;
            }
            if (r == request::become && !waiting.empty() && cur->unique()) {
                // The waiter's reference to `cur` was its last one: `cur` is gone.
                waiting.top()->awaited = cur->awaited;
            } else {
                waiting.push(cur);
            }
            cur = next;
            r = cur->start();
        }
    } catch (...) {
        // Only the stack's growth raises; every cell under way ends with that failure.
        std::exception_ptr e = std::current_exception();
        cur->fail(e);
        while (!waiting.empty()) {
            waiting.top()->fail(e);
            waiting.pop();
        }
    }
}

t<std::monostate> all_ignore(const std::vector<t<std::monostate>>& ms) {
    return of_fun([ms] {
        for (const t<std::monostate>& m : ms) {
            force(m);
        }
        return std::monostate{};
    });
}

}  // namespace plinth_extended::Lazy_m
