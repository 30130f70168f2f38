#include "base/plinth/lib/unix_iovec.hpp"

#include "base/plinth/lib/plinth_printf.hpp"

namespace plinth::Plinth_unix::IOVec {

int64_t checked_count(std::string_view loc, int64_t n_iovecs, std::optional<int64_t> count) {
    int64_t n = count.value_or(n_iovecs);
    if (n < 0) {
        Plinth_printf::invalid_argf("%s: count < 0", loc);
    }
    if (n > n_iovecs) {
        Plinth_printf::invalid_argf("%s: count > n_iovecs", loc);
    }
    return n;
}

}  // namespace plinth::Plinth_unix::IOVec
