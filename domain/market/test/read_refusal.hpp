#pragma once

// How a checked binary reader refuses a value with the value's own error: that error's message
// and the position the read error reports, "none" when the bytes read.

#include <algorithm>
#include <exception>
#include <string>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/wirepack/lib/common.hpp"

namespace tolvar::test {

template <typename B>
std::string refused(const bin_test::Bytes& bytes) {
    try {
        wirepack::Common::buf buf(static_cast<int64_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), buf.data());
        wirepack::Common::pos p = 0;
        B::bin_read_t(buf, p);
    } catch (const wirepack::Common::Read_exc& e) {
        try {
            std::rethrow_exception(e.inner());
        } catch (const parenlib::Invalid_argument& inner) {
            return inner.message() + " at " + std::to_string(e.position());
        }
    }
    return "none";
}

}  // namespace tolvar::test
