#pragma once

// A value that counts how often values of its type are copied or moved, for tests that show
// an operation's work grows linearly with its input.

#include <cstdint>

namespace parenlib::test {

struct counted {
    static inline int64_t transfers = 0;
    int64_t v = 0;
    explicit counted(int64_t x) : v(x) {}
    counted(const counted& o) : v(o.v) { ++transfers; }
    counted(counted&& o) noexcept : v(o.v) { ++transfers; }
    counted& operator=(const counted& o) {
        v = o.v;
        ++transfers;
        return *this;
    }
    counted& operator=(counted&& o) noexcept {
        v = o.v;
        ++transfers;
        return *this;
    }
};

}  // namespace parenlib::test
