#pragma once

// Loading a board from its data file, through the scheduler's readers; the board itself
// (game/board.hpp) stays free of the scheduler.

#include <string>

#include "concurrency/kernel/core/deferred.hpp"
#include "game/board.hpp"

namespace varadezoz_aro::Graph {

// The board of a data file, read through a reader (lines end at a newline, without it and one
// carriage return before it); fails as `of_lines` does, or with the system's error.
nimbic::Deferred::t<t> load_from_file(const std::string& file);

}  // namespace varadezoz_aro::Graph
