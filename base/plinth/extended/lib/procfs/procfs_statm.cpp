#include "base/plinth/extended/lib/procfs/procfs_statm.hpp"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Procfs::Process::Statm {

t of_string(std::string_view text) {
    const std::vector<std::string> p = plinth::String::split(text, ' ');
    if (p.size() < 7) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
    using Procfs::detail::lu;
    // Piece i is field i; the pieces are read from the last down to the first.
    t r;
    constexpr std::size_t n = Fields::size;
    const auto read = [&]<std::size_t... k>(std::index_sequence<k...>) {
        ((r.*Fields::field<n - 1 - k>.member = lu(p[n - 1 - k])), ...);
    };
    read(std::make_index_sequence<n>{});
    return r;
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace plinth_extended::Procfs::Process::Statm
