/*
 * Hands out a pipe of log messages at once and fills it from a file afterwards. The chosen format
 * picks the step that feeds the writer, and a single callback closes the pipe when that step ends,
 * with or without an error.
 */
#include "concurrency/extra/log/log_reader.hpp"

#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/pipes/pipe_transfer.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/reader_sexp.hpp"
#include "concurrency/unix/io/reader_wirepack.hpp"

namespace nimbic::Log::Reader {

using plinth::unit;

namespace {

using Messages = Pipe::Writer::t<Message::t>;

Deferred::t<unit> read_wirepack(const nimbic::Reader::t& r, const Messages& w) {
    return Deferred::bind(nimbic::Reader::read_wirepack(r, Message::Bin_io::bin_reader_t),
                          [r, w](const nimbic::Reader::Read_result::t<Message::t>& next) {
                              const auto* m =
                                  std::get_if<nimbic::Reader::Read_result::Ok<Message::t>>(&next);
                              // Any result but Ok ends the loop, and the callback in pipe then
                              // closes the writer.
                              if (m == nullptr) {
                                  return Deferred::unit_();
                              }
                              // The next read starts only when this write is determined, so a slow
                              // consumer holds back the reading.
                              return Deferred::bind(Pipe::write(w, m->value),
                                                    [r, w](unit) { return read_wirepack(r, w); });
                          });
}

}  // namespace

Pipe::Reader::t<Message::t> pipe(format f, const std::string& filename) {
    auto [reader, writer] = Pipe::create<Message::t>();
    // Captured now, because the callback below runs later, when another monitor may be current.
    Monitor::t caller = Monitor::current();
    auto body = [f, w = writer](const nimbic::Reader::t& r) {
        if (f == format::Sexp) {
            return Pipe::transfer(nimbic::Reader::read_sexps(r), w,
                                  [](const parenlib::Sexp::t& s) { return Message::t_of_sexp(s); });
        }
        return read_wirepack(r, w);
    };
    Deferred::upon(
        Monitor::try_with([filename, body] { return nimbic::Reader::with_file(filename, body); }),
        [caller, w = writer](const auto& r) {
            // Closing happens on both outcomes, so a consumer sees an end even when reading
            // failed.
            Pipe::close(w);
            if (!r.is_ok()) {
                Monitor::send_exn(caller, r.error_value());
            }
        });
    return reader;
}

}  // namespace nimbic::Log::Reader
