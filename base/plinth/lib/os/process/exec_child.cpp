/*
 * Counts the open scopes of each thread, so scopes may nest and the last to close ends the
 * stretch.
 */
#include "base/plinth/lib/os/process/exec_child.hpp"

namespace plinth::Plinth_unix::Exec_child {

namespace {
thread_local int open_scopes = 0;
}  // namespace

scope::scope() noexcept {
    ++open_scopes;
}
scope::~scope() {
    --open_scopes;
}

bool expected() noexcept {
    return open_scopes > 0;
}

}  // namespace plinth::Plinth_unix::Exec_child
