/*
 * Turns the text of a limits file into a record in two passes. `add_line` first stores each line's
 * soft and hard words in a map under its key; `row` then converts the words of the keys that the
 * record needs. A row with another key is stored but its words are never read as numbers.
 */
#include "base/plinth/extended/lib/procfs/procfs_limits.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Procfs::Process::Limits {

namespace Rlimit {

PARENLIB_DERIVED_SEXP_CONVERTERS_OF(value)
PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace Rlimit

namespace {

using words = std::pair<std::string, std::string>;  // soft, hard

bool is_unit(const std::string& w) {
    return w == "bytes" || w == "files" || w == "locks" || w == "processes" || w == "seconds" ||
           w == "signals" || w == "units";
}

// Joining with one blank makes the key independent of the file's column padding. `n` must not
// exceed the word count.
std::string joined(const std::vector<std::string>& w, std::size_t n) {
    return plinth::String::concat(std::vector<std::string>(w.begin(), w.begin() + n), {.sep = " "});
}

// Adds the line's (soft, hard) words under its key.
void add_line(std::map<std::string, words>& rows, const std::string& line) {
    std::vector<std::string> w;
    for (std::string& piece : plinth::String::split(plinth::String::lowercase(line), ' ')) {
        if (!piece.empty()) {
            w.push_back(std::move(piece));
        }
    }
    const std::size_t n = w.size();
    // "Max open files 1024 4096 files" has six words and ends in a unit: the key is the first
    // three, the soft word w[3], the hard w[4]. The heading line ends in "units" and lands under
    // "limit soft limit", which is not looked up.
    if (n >= 3 && is_unit(w[n - 1])) {
        rows[joined(w, n - 3)] = {w[n - 3], w[n - 2]};
    } else if (n >= 2) {
        // No unit here, as in "Max nice priority 0 0": the last two of five words are the values.
        rows[joined(w, n - 2)] = {w[n - 2], w[n - 1]};
    } else {
        throw parenlib::Failure(parenlib::format("Procfs.Limits.of_string bad format: %s", line));
    }
}

Rlimit::value value_of_word(const std::string& word) {
    if (word == "unlimited") {
        return Rlimit::unlimited{};
    }
    return Rlimit::limited{Procfs::detail::lu(word)};
}

Rlimit::t row(const std::map<std::string, words>& rows, const std::string& key) {
    const auto found = rows.find(key);
    if (found == rows.end()) {
        throw parenlib::Failure(parenlib::format("Procfs.Limits.of_string: bad key %s", key));
    }
    // Separate statements fix the order. Converted inside the braces, the soft word would come
    // first and a row with two bad words would report the other one.
    Rlimit::value hard = value_of_word(found->second.second);
    Rlimit::value soft = value_of_word(found->second.first);
    return {std::move(soft), std::move(hard)};
}

}  // namespace

t of_string(std::string_view text) {
    std::map<std::string, words> rows;
    for (const std::string& piece : plinth::String::split(text, '\n')) {
        const std::string line = plinth::String::strip(piece);
        if (!line.empty()) {
            add_line(rows, line);
        }
    }
    // Looked up from the last field to the first.
    t l;
    // This order decides which failure surfaces when several rows are missing or bad. The keys
    // must stay in lower case with single blanks, as `add_line` builds them.
    l.realtime_priority = row(rows, "max realtime priority");
    l.nice_priority = row(rows, "max nice priority");
    l.msgqueue_size = row(rows, "max msgqueue size");
    l.pending_signals = row(rows, "max pending signals");
    l.file_locks = row(rows, "max file locks");
    l.address_space = row(rows, "max address space");
    l.locked_memory = row(rows, "max locked memory");
    l.open_files = row(rows, "max open files");
    l.processes = row(rows, "max processes");
    l.resident_set = row(rows, "max resident set");
    l.vozu_file_size = row(rows, "max core file size");
    l.stack_size = row(rows, "max stack size");
    l.data_size = row(rows, "max data size");
    l.file_size = row(rows, "max file size");
    l.cpu_time = row(rows, "max cpu time");
    return l;
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace plinth_extended::Procfs::Process::Limits
