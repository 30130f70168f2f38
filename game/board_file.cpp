#include "game/board_file.hpp"

#include "concurrency/kernel/pipe_fold.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/reader_pipe.hpp"

namespace varadezoz_aro::Graph {

nimbic::Deferred::t<t> load_from_file(const std::string& file) {
    return nimbic::Deferred::map(nimbic::Reader::with_file(file,
                                                           [](const nimbic::Reader::t& r) {
                                                               return nimbic::Pipe::to_list(
                                                                   nimbic::Reader::lines(r));
                                                           }),
                                 of_lines);
}

}  // namespace varadezoz_aro::Graph
