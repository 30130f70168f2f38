#pragma once

// A one-slot handover of values between threads. A signal puts a value into the slot, replacing
// any value already there; a wait takes it out, blocking while the slot is empty. It does not
// count: signals before a wait leave only the last value, and one wait consumes it. Every
// access to the slot, `look` included, holds the mutex.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/plinth/lib/system/plinth_mutex.hpp"

namespace plinth_extended::Semaphore {

template <typename T>
struct record {
    std::optional<T> value;
    plinth::Plinth_mutex::t mutex = plinth::Plinth_mutex::create();
    plinth::Plinth_condition::t cond = plinth::Plinth_condition::create();
};

// A semaphore; copies refer to the same one.
template <typename T>
using t = std::shared_ptr<record<T>>;

// A semaphore whose slot holds `v` (empty for none).
template <typename T>
t<T> init(std::optional<T> v) {
    return std::make_shared<record<T>>(std::move(v));
}

// Stores `v`; wakes one waiter when the slot was empty, since only then can one be waiting.
template <typename T>
void signal(const t<T>& s, std::type_identity_t<T> v) {
    plinth::Plinth_mutex::critical_section(s->mutex, [&] {
        bool was_empty = !s->value.has_value();
        s->value = std::move(v);
        if (was_empty) {
            plinth::Plinth_condition::signal(s->cond);
        }
    });
}

// Takes the slot's value, waiting while it is empty.
template <typename T>
T wait(const t<T>& s) {
    return plinth::Plinth_mutex::critical_section(s->mutex, [&] {
        while (!s->value.has_value()) {
            plinth::Plinth_condition::wait(s->cond, s->mutex);
        }
        T x = std::move(*s->value);
        s->value.reset();
        return x;
    });
}

// Takes the slot's value without waiting; none when it is empty.
template <typename T>
std::optional<T> get(const t<T>& s) {
    return plinth::Plinth_mutex::critical_section(s->mutex, [&] {
        std::optional<T> x = std::move(s->value);
        s->value.reset();
        return x;
    });
}

// The slot's content, left in place.
template <typename T>
std::optional<T> look(const t<T>& s) {
    return plinth::Plinth_mutex::critical_section(s->mutex, [&] { return s->value; });
}

}  // namespace plinth_extended::Semaphore
