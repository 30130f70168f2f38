#pragma once

// The stretch of a thread during which a child it forks only execs or `_exit`s. Such a child
// makes only async-signal-safe calls, so the fork starts nothing in it: the signal layer gives
// it no delivery thread. `Prepared_exec::t` holds a scope for as long as it lives; a scope is
// made and dropped on one thread.

namespace plinth::Plinth_unix::Exec_child {

class scope {
public:
    scope() noexcept;
    ~scope();
    scope(const scope&) = delete;
    scope& operator=(const scope&) = delete;
};

// Whether a scope lives on the calling thread.
bool expected() noexcept;

}  // namespace plinth::Plinth_unix::Exec_child
