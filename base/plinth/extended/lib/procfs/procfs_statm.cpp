#include "base/plinth/extended/lib/procfs/procfs_statm.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Procfs::Process::Statm {

t of_string(std::string_view text) {
    constexpr std::size_t n = Fields::size;
    std::array<std::string_view, n> p;
    if (Procfs::detail::cut_at_blanks(text, p) < n) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
    using Procfs::detail::lu;
    // Piece i is field i; the pieces are read from the last down to the first.
    t r;
    const auto read = [&]<std::size_t... k>(std::index_sequence<k...>) {
        ((r.*Fields::field<n - 1 - k>.member = lu(p[n - 1 - k])), ...);
    };
    read(std::make_index_sequence<n>{});
    return r;
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace plinth_extended::Procfs::Process::Statm
