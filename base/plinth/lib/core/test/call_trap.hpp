#pragma once

// A caller's function that raises at a chosen call, for tests of what an operation leaves
// behind when the function it calls raises.

#include <cstdint>

namespace plinth::test {

// What a `call_trap` raises.
struct trapped {};

// Counts the calls of a caller's function and raises `trapped` at the `at`-th since `arm`
// (never while `at` is 0): the function calls `tick` first.
struct call_trap {
    int64_t calls = 0;
    int64_t at = 0;
    void arm(int64_t n) {
        calls = 0;
        at = n;
    }
    void tick() {
        if (++calls == at) {
            throw trapped();
        }
    }
};

}  // namespace plinth::test
