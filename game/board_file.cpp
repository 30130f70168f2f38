#include "game/board_file.hpp"

#include <memory>
#include <optional>

#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/pipes/pipe_fold.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/reader_pipe.hpp"

namespace varadezoz_aro::Graph {

namespace {

namespace Deferred = nimbic::Deferred;
namespace Pipe = nimbic::Pipe;

// The lines of the reader. A read that fails leaves the pipe open, so that its end is not
// taken for the end of the file, and the list waiting on it and the pipe then hold each other;
// the pipe is closed once the lines are given up, which lets both go.
Deferred::t<std::vector<std::string>> all_lines(const nimbic::Reader::t& r) {
    auto lines = std::make_shared<std::optional<Pipe::Reader::t<std::string>>>();
    return nimbic::Monitor::protect(
        [r, lines] {
            *lines = nimbic::Reader::lines(r);
            return Pipe::to_list(**lines);
        },
        [lines] {
            if (lines->has_value()) {
                Pipe::close_read(**lines);
            }
            return Deferred::unit_();
        });
}

}  // namespace

Deferred::t<t> load_from_file(const std::string& file) {
    return Deferred::map(nimbic::Reader::with_file(file, all_lines), of_lines);
}

}  // namespace varadezoz_aro::Graph
