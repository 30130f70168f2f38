#pragma once

// A condition variable for the scheduler: `wait` gives a deferred, `signal` wakes the oldest
// waiter and `broadcast` every current one, by filling their ivars (their code runs later, as
// jobs). A signal that finds no waiter is lost.

#include <deque>

#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/core/ivar.hpp"

namespace nimbic::Nimbic_condition {

template <typename T>
struct t {
    std::deque<Ivar::t<T>> waits;  // oldest first, all empty
};

template <typename T>
t<T> create() {
    return t<T>{};
}
template <typename T>
Deferred::t<T> wait(t<T>& c) {
    c.waits.push_back(Ivar::create<T>());
    return Ivar::read(c.waits.back());
}
template <typename T>
void signal(t<T>& c, std::type_identity_t<T> v) {
    if (!c.waits.empty()) {
        Ivar::t<T> i = std::move(c.waits.front());
        c.waits.pop_front();
        Ivar::fill(i, std::move(v));
    }
}
template <typename T>
void broadcast(t<T>& c, const std::type_identity_t<T>& v) {
    std::deque<Ivar::t<T>> waits = std::move(c.waits);
    c.waits.clear();
    for (const Ivar::t<T>& i : waits) {
        Ivar::fill(i, v);
    }
}
// ((waits (Empty ...)))
template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<T>& c) {
    namespace Sexp = parenlib::Sexp;
    std::vector<Sexp::t> waits;
    for (const Ivar::t<T>& i : c.waits) {
        waits.push_back(Ivar::sexp_of_t(sexp_of_value, i));
    }
    return Sexp::list({Sexp::list({Sexp::atom("waits"), Sexp::list(std::move(waits))})});
}

}  // namespace nimbic::Nimbic_condition
