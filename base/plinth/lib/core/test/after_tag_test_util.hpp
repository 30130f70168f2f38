#pragma once

// What a binable module's after-tag reader raises, for the forms of types that are no
// variants.

#include <string>

#include "base/plinth/lib/core/test/test_util.hpp"

namespace bin_test {

// The machine form of what B::bin_read_t__ raises on a one-byte buffer.
template <typename B>
std::string after_tag_failure() {
    return plinth::test::raised([] {
        const unsigned char byte = 0;
        const unsigned char* cursor = &byte;
        B::bin_read_t__(&cursor, &byte + 1, 0);
    });
}

}  // namespace bin_test
