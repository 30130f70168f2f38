#include "base/plinth/lib/core/plinth_printf.hpp"

#include <cstdio>
#include <cstdlib>

namespace plinth::Plinth_printf {

void detail::exit_with_message(const std::string& message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace plinth::Plinth_printf
