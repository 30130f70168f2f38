// A process's directory, and the process list, read through the readers' root from a fixture
// tree. The input's pieces, cut at each 0x1e byte, are the files cmdline, stat (also the one
// thread's stat), limits, oom_score, oom_adj, status, statm and environ, then the targets of
// the descriptor links, one a line; a missing piece leaves its file out. A process read
// prints to an S-expression that reads back to the same process, and the list holds it
// exactly when it reads; a refusal raises one of the readers' documented exceptions.
#include "base/plinth/extended/lib/procfs/procfs_process.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/extended/lib/procfs/procfs_queries.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

namespace {

std::vector<std::string_view> procfs_process_pieces(std::string_view input, char sep) {
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t end = input.find(sep);
        pieces.push_back(input.substr(0, end));
        if (end == std::string_view::npos) {
            return pieces;
        }
        input.remove_prefix(end + 1);
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(procfs_process) {
    namespace Procfs = plinth_extended::Procfs;
    namespace Process = Procfs::Process;
    const std::string root = fuzz::Procfs_reads::fresh_root();
    const std::vector<std::string_view> pieces = procfs_process_pieces(input, '\x1e');
    const char* const files[] = {"cmdline", "stat",   "limits", "oom_score",
                                 "oom_adj", "status", "statm",  "environ"};
    for (std::size_t i = 0; i < std::size(files) && i < pieces.size(); ++i) {
        fuzz::Procfs_reads::put(std::string("4242/") + files[i], pieces[i]);
    }
    if (pieces.size() > 1) {
        fuzz::Procfs_reads::put("4242/task/4242/stat", pieces[1]);
    }
    if (pieces.size() > std::size(files)) {
        std::filesystem::create_directories(root + "/4242/fd");
        int fd = 0;
        for (std::string_view link : procfs_process_pieces(pieces[std::size(files)], '\n')) {
            std::error_code ignored;
            std::filesystem::create_symlink(std::string(link),
                                            root + "/4242/fd/" + std::to_string(fd++), ignored);
        }
    }
    const auto p = fuzz::Procfs_reads::documented(
        [&] { return Process::detail::load_exn(root, plinth::Pid::of_int(4242)); });
    if (p) {
        fuzz::Procfs_reads::reads_back(
            *p, [](const Process::t& x) { return Process::sexp_of_t(x); },
            [](const parenlib::Sexp::t& x) { return Process::t_of_sexp(x); });
    }
    const auto all = Procfs::detail::get_all_procs(root);
    fuzz::require(all.size() == (p ? 1 : 0), "the process list holds the process when it reads");
}
