/*
 * Finds the flush directive in a format, flushes C streams with failures raised as Sys_error, and
 * ends the process after printing a message.
 */
#include "base/plinth/lib/core/plinth_printf.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plinth::Plinth_printf {

bool detail::asks_flush(std::string_view fmt) {
    // The search resumes after both bytes of a pair, so "%%!" asks for no flush.
    for (std::size_t i = fmt.find('%'); i != std::string_view::npos && i + 1 < fmt.size();
         i = fmt.find('%', i + 2)) {
        if (fmt[i + 1] == '!') {
            return true;
        }
    }
    return false;
}

void detail::flush(std::FILE* oc) {
    errno = 0;
    if (std::fflush(oc) != 0) {
        throw parenlib::Sys_error(std::strerror(errno != 0 ? errno : EIO));
    }
}

void detail::exit_with_message(const std::string& message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace plinth::Plinth_printf
