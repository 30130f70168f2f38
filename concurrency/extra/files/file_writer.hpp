#pragma once

// A writer on a file under a monitor of its own: the first error of the underlying writer is
// reported once, to that monitor, and every later write is dropped instead of raising again.
// The writers of open file writers are kept in one list, so a program can ask how much all of
// them still have to write.

#include <memory>
#include <optional>
#include <string>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/bytes/substring.hpp"
#include "base/plinth/lib/containers/bag.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/io/writer.hpp"

namespace nimbic::File_writer {

using plinth::unit;

struct record {
    Writer::t writer;
    Monitor::t monitor;
    // Set by the writer's first error, never reset.
    bool failed = false;
    // Filled when `failed` is set, so that a flush waiting then ends.
    Ivar::t<unit> failure = Ivar::create<unit>();
    // Its place in the list of open file writers, until the close completes.
    std::optional<plinth::Bag::Elt::t<Writer::t>> listed = std::nullopt;
};
using t = std::shared_ptr<record>;

struct create_options {
    // False: the file is truncated and written from its first byte.
    bool append = true;
};
// Determined once the file is open (a new file gets 0o644 less the umask). A failure to open
// goes to the file writer's monitor, "Nimbic.File_writer" with the file name, and the result
// is then never determined.
Deferred::t<t> create(const std::string& file, create_options o = {});

// Each write does nothing once the file writer has failed.
void write(const t& w, std::string_view s);
void write_substring(const t& w, const plinth::Substring::t& s);
void write_bigsubstring(const t& w, const plinth::Bigsubstring::t& s);
// The buffer is written as it is then: the caller leaves it unchanged until `flushed`.
void schedule_bigstring(const t& w, const plinth::Bigstring::t& b);
// One framed binary message.
template <typename T>
void write_wirepack(const t& w, const wirepack::Type_class::writer<T>& bin_writer, const T& v) {
    if (!w->failed) {
        Writer::write_wirepack(w->writer, bin_writer, v);
    }
}
void write_sexp(const t& w, const parenlib::Sexp::t& s, bool hum = false);

inline const Monitor::t& monitor(const t& w) {
    return w->monitor;
}
// What the writers of all open file writers still have to write.
int64_t bytes_to_write();
// Everything written so far is in the file, or the file writer has failed.
Deferred::t<unit> flushed(const t& w);
// Waits as `flushed` does, then closes the writer.
Deferred::t<unit> close(const t& w);
// ((writer W) (monitor M) (failed B))
parenlib::Sexp::t sexp_of_t(const t& w);

}  // namespace nimbic::File_writer
