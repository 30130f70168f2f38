/*
 * Replaces the running program through execv or execvp, and raises an error if the call comes
 * back.
 */
#include "base/plinth/lib/unix_exec.hpp"

#include <cerrno>

#include <unistd.h>

#include "base/plinth/lib/unix_error.hpp"

namespace plinth::Plinth_unix {

void exec(const std::string& prog, const std::vector<std::string>& args, exec_options o) {
    std::vector<char*> c_args;
    for (const std::string& a : args) {
        c_args.push_back(const_cast<char*>(a.c_str()));
    }
    // The system finds the end of the arguments by this null entry.
    c_args.push_back(nullptr);
    if (o.search_path) {
        ::execvp(prog.c_str(), c_args.data());
        raise_errno("execvp", prog);
    }
    ::execv(prog.c_str(), c_args.data());
    raise_errno("execv", prog);
}

}  // namespace plinth::Plinth_unix
