#pragma once

// The RPC peer's text headers compare a C string with a string view through a C++20
// rewritten comparison that clang does not find; this gives it the plain one. Included
// ahead of everything in the RPC benchmark's files when clang compiles them.

#include <kj/string.h>

namespace kj {

inline bool operator==(const char* a, const StringPtr& b) {
    return b == StringPtr(a);
}

}  // namespace kj
