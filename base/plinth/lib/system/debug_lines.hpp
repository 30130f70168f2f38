#pragma once

// Source positions of this process's code addresses, read from the DWARF line tables of the
// executable and of the shared libraries loaded when the first position is asked for.

#include <cstdint>
#include <optional>
#include <string>

namespace plinth::Debug_lines {

struct position {
    std::string file;
    int64_t line = 0;
    // From 1; 0 when the table gives none.
    int64_t column = 0;
};

// The position of the instruction at `address`; none when no line table covers it (code
// built without debug information, an address outside every loaded file).
std::optional<position> find(uintptr_t address);

}  // namespace plinth::Debug_lines
