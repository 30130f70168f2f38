#pragma once

// How the C allocator keeps memory between bursts of allocation: the process's policy, set once
// at start-up by the library's `init`.
//
// A free arena is never trimmed: a turn of the game frees its large lines and allocates them
// again the next turn, and trimming in between returns the pages (`madvise`, which interrupts
// every other core to flush its address translations) only to fault them back in. All threads
// share one arena, so that memory freed by a helper thread is reused by the scheduler thread
// instead of growing another arena (`mprotect`) for it.

namespace plinth::Malloc_policy {

void apply();

}  // namespace plinth::Malloc_policy
