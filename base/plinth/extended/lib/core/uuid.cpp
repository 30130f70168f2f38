/*
 * Makes identifiers from a digest and checks given texts by their group lengths. `create` hashes a
 * text that ends in a counter value and cuts the hex digits into five groups. The counter is the
 * one piece of state shared between calls; being atomic, it gives concurrent callers different
 * numbers, so their hashed texts differ even at the same clock reading.
 */
#include "base/plinth/extended/lib/core/uuid.hpp"

#include <array>
#include <atomic>
#include <cstdint>

#include "base/plinth/lib/lists/md5.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/unix_identity.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Uuid {

namespace {

std::atomic<int64_t> uuid_counter{0};

// Writes the high four bits first, so the byte 0x3f gives "3f". The byte is unsigned, which keeps
// both indexes within 0 to 15.
std::string hex_digest(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : plinth::Md5::digest(bytes)) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

}  // namespace

t create() {
    // fetch_add returns the value before the addition, so the first identifier uses 1.
    const int64_t n = uuid_counter.fetch_add(1) + 1;
    const std::string base = plinth::Plinth_unix::gethostname() + "-" +
                             plinth::Pid::to_string(plinth::Plinth_unix::getpid()) + "-" +
                             plinth::Float::to_string(plinth::Time::now()) + "-" +
                             std::to_string(n);
    const std::string h = hex_digest(base);
    std::string u = h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" +
                    h.substr(16, 4) + "-" + h.substr(20, 12);
    // Index 14 comes after eight digits, a dash, four digits and a dash. The 3 replaces a digest
    // digit, so 31 of the 32 remain.
    u[14] = '3';
    return u;
}

t of_string(std::string_view s) {
    static constexpr std::array<size_t, 5> lengths = {8, 4, 4, 4, 12};
    size_t group = 0;
    size_t start = 0;
    bool valid = true;
    for (;;) {
        const size_t dash = s.find('-', start);
        const size_t end = dash == std::string_view::npos ? s.size() : dash;
        // The count is tested first, so a sixth group does not index past `lengths`. A trailing
        // dash leads to one more, empty group.
        if (group == lengths.size() || end - start != lengths[group]) {
            valid = false;
            break;
        }
        ++group;
        if (dash == std::string_view::npos) {
            break;
        }
        start = dash + 1;
    }
    // A text that ends early, such as "abcdef01-2345", leaves the loop with `valid` still true and
    // `group` at 2, so the count has to be checked too.
    if (!valid || group != lengths.size()) {
        throw parenlib::Failure(std::string(s) + ": not a valid UUID");
    }
    return t(s);
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::string_of_sexp(s);
}

parenlib::Sexp::t sexp_of_t(const t& u) {
    return parenlib::Conv::sexp_of_string(u);
}

}  // namespace plinth_extended::Uuid
