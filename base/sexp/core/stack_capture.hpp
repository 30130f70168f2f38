#pragma once

// The calling thread's stack as text, one line per frame from the innermost outwards, taken
// with the C++ runtime's unwinder: "sp <stack address> ip <return address>: " and the source
// location, or "<no debug info>" when none is known (the unwinder knows none).

#include <string>

namespace parenlib::Stack_capture {

// Appends the frames of the caller of `append` and outwards, leaving out the `skip`
// innermost of them.
void append(std::string& out, int skip = 0);

}  // namespace parenlib::Stack_capture
