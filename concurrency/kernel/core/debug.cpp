/*
 * Builds each debug line as one S-expression stamped with the time, the process id and a small
 * thread number, then writes it to standard error in one call. log_string goes through log_sexp
 * with an empty list as its value, so both kinds of line have the same five parts.
 */
#include "concurrency/kernel/core/debug.hpp"

#include <atomic>
#include <cstdio>

#include <unistd.h>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"

namespace nimbic::Debug {

namespace {
int64_t thread_id() {
    static std::atomic<int64_t> next{0};
    // Numbers go out on first use: the first thread that asks gets 0, the next 1.
    thread_local int64_t id = next++;
    return id;
}
}  // namespace

parenlib::Sexp::t line(std::string_view message, const parenlib::Sexp::t& value) {
    namespace Sexp = parenlib::Sexp;
    return Sexp::list(
        {plinth::Time::sexp_of_t(plinth::Time::now()),
         Sexp::list({Sexp::atom("pid"), parenlib::Conv::sexp_of_int(::getpid())}),
         Sexp::list({Sexp::atom("thread_id"), parenlib::Conv::sexp_of_int(thread_id())}),
         Sexp::atom(std::string(message)), value});
}

void log_sexp(std::string_view message, const parenlib::Sexp::t& value) {
    std::string text = parenlib::Sexp::to_string_mach(line(message, value));
    plinth::Plinth_printf::eprintf("%s\n", text);
    std::fflush(stderr);
}

void log_string(std::string_view message) {
    log_sexp(message, parenlib::Sexp::list({}));
}

}  // namespace nimbic::Debug
