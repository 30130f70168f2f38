// The growing-file line reader fed a file in appends: the input's first byte seeds the
// lengths of the appends, the rest is the file's text; after each append the reader is asked
// until it has nothing. The lines it hands out, numbered from 1, are the complete lines of the
// whole, each without its newline and without a carriage return before it, except a carriage
// return whose newline came only with a later append, which stays in the line.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/system/files/linebuf.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

CHOMPLET_FUZZ_TARGET(linebuf_appends) {
    namespace Linebuf = plinth_extended::Linebuf;
    if (input.empty()) {
        return;
    }
    uint32_t seed = static_cast<unsigned char>(input[0]) + 1;
    const std::string_view text = input.substr(1);
    fuzz::Procfs_reads::fresh_root();
    fuzz::Procfs_reads::put("growing", "");
    const std::string path = (fuzz::Procfs_reads::root() / "growing").string();
    std::FILE* f = std::fopen(path.c_str(), "ab");
    fuzz::require(f != nullptr, "the growing file opens");
    Linebuf::t b = Linebuf::create(path);
    std::vector<std::string> got;
    std::vector<bool> starts(text.size() + 1, false);
    for (std::size_t at = 0; at < text.size();) {
        seed = seed * 1103515245 + 12345;
        const std::size_t n = std::min<std::size_t>(1 + (seed >> 16) % 9, text.size() - at);
        starts[at] = true;
        fuzz::require(std::fwrite(text.data() + at, 1, n, f) == n, "an append is written");
        std::fflush(f);
        at += n;
        while (auto r = Linebuf::try_read_lnum(b)) {
            fuzz::require(r->first ==
                              Linebuf::lnum{Linebuf::Known{static_cast<int64_t>(got.size()) + 1}},
                          "lines are numbered from 1");
            got.push_back(r->second);
        }
    }
    std::fclose(f);
    std::vector<std::string> expected;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            continue;
        }
        std::string line(text.substr(line_start, i - line_start));
        // The last attempt read the bytes from the last append's start on.
        const bool newline_alone = starts[i] && i > line_start;
        if (!line.empty() && line.back() == '\r' && !newline_alone) {
            line.pop_back();
        }
        expected.push_back(std::move(line));
        line_start = i + 1;
    }
    fuzz::require(got == expected, "the lines read are the lines of the whole file");
}
