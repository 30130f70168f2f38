#pragma once

// Joining two path components: the one operation of the file-name module that the prelude
// offers (as `path_join`), so it sits below the prelude; the rest of the module is part of the
// operating-system layer (base/plinth/lib/os/files/plinth_filename.hpp).

#include <string>
#include <string_view>

namespace plinth::Plinth_filename {

// p1 and p2 joined by exactly one "/", trailing "/" and "/." of p1 and leading "/" and "./" of
// p2 dropped. An empty p1 raises Failure "Filename.concat called with an empty string as its
// first argument (second argument: P2)".
std::string concat(std::string_view p1, std::string_view p2);

}  // namespace plinth::Plinth_filename
